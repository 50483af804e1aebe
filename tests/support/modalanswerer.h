#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// Answers the modal message boxes and folder dialogs that open while it exists, so that no test waits on a
// box nobody sees. Each box's text is recorded once; a box is answered with the chosen button (OK unless
// told otherwise), or left open while holding. A folder dialog is accepted with the chosen folder, or
// cancelled when none is chosen.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    explicit ModalAnswerer(QMessageBox::StandardButton button = QMessageBox::Ok);

    void setButton(QMessageBox::StandardButton button) { answer = button; }
    void setFolder(const QString &path) { folder = path; }
    // While holding, boxes stay open (their texts are still recorded).
    void setHolding(bool hold) { holding = hold; }

    QStringList texts() const { return seen; }
    // Forgets the texts recorded so far, for a case that counts from nothing after one that showed boxes.
    void clearTexts() { seen.clear(); }
    int folderDialogs() const { return dialogs; }
    // The box open now, if any.
    QMessageBox *openBox() const;

private:
    void look();

    QTimer timer;
    QMessageBox::StandardButton answer;
    QString folder;
    bool holding = false;
    QStringList seen;
    QList<QPointer<QWidget>> known;
    int dialogs = 0;
};
