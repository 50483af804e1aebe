/*
 * A 10 ms timer, which keeps firing inside a modal box's own loop, polls the visible top-level
 * widgets. Each message box met for the first time has its text recorded, and the chosen button is
 * clicked unless holding. Each folder dialog is accepted with the set folder, or rejected when
 * none is set.
 */
#include "support/modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>

ModalAnswerer::ModalAnswerer(QMessageBox::StandardButton button)
    : answer(button)
{
    // The timer runs in every nested loop, a modal box's own included.
    connect(&timer, &QTimer::timeout, this, &ModalAnswerer::look);
    timer.start(10);
}

QMessageBox *ModalAnswerer::openBox() const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            return box;
    }
    return nullptr;
}

void ModalAnswerer::look()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible())
            continue;
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            // known keeps the boxes already recorded, so a box left open over many passes adds its
            // text once.
            if (!known.contains(box)) {
                known.append(box);
                seen.append(box->text());
            }
            // A box that lacks the chosen button stays open.
            if (!holding && box->button(answer))
                box->button(answer)->click();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(window)) {
            // Counted once for each pass that finds it visible.
            ++dialogs;
            if (folder.isEmpty()) {
                dialog->reject();
            } else {
                dialog->setDirectory(folder);
                dialog->selectFile(folder);
                // QFileDialog's accept() is protected, so it is reached through the meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
            }
        }
    }
}
