#include "ui/stdlabel.h"

StdLabel::StdLabel(QWidget *parent)
    : QLabel(parent)
{
}

// Neither the button nor the position is looked at: the label gets the release of any press that
// began on it, and that counts as a click. The press itself is left alone so that it still reaches
// the window's drag handling.
void StdLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    emit sClicked();
}
