#pragma once

#include <QComboBox>

class QHBoxLayout;
class QLabel;

// A combo box whose list opens in a frameless, shadowless, translucent popup and whose closed box
// shows the current text without the item's icon. A press that finds the list marked open takes the
// keyboard focus away from the box, so the focus frame does not linger after the list is dismissed.
class StdIconDropdown : public QComboBox
{
    Q_OBJECT

public:
    explicit StdIconDropdown(QWidget *parent = nullptr);

    // Whether the last press is counted as having opened the list.
    bool isPopupOpen() const { return popupOpen; }

    // The list drops below the box (above it when the screen has no room below), as tall as its
    // items, and never over the box itself.
    void showPopup() override;
    void hidePopup() override;

public slots:
    void setStyleSheet(QString styleSheet);
    void onToggled(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placePopup();

    int boxHeight;
    QHBoxLayout *innerLayout;
    QLabel *iconLabel;
    QLabel *arrowLabel;
    bool popupOpen;
};
