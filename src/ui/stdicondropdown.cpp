#include "ui/stdicondropdown.h"

#include "ui/comboview.h"
#include "ui/desktopsupport.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>

StdIconDropdown::StdIconDropdown(QWidget *parent)
    : QComboBox(parent)
    , boxHeight(30)
{
    setAttribute(Qt::WA_TranslucentBackground);

    // The popup container outlives any list view installed later, so its settings stick.
    QWidget *popup = view()->window();
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);

    setMaxVisibleItems(6);
    setStyleSheet(QString());

    innerLayout = new QHBoxLayout(this);
    innerLayout->setSpacing(0);
    innerLayout->setContentsMargins(boxHeight / 2, 0, boxHeight / 4, 0);

    iconLabel = new QLabel(this);
    iconLabel->setMinimumSize(boxHeight * 2 / 3, boxHeight * 2 / 3);
    iconLabel->setMaximumSize(boxHeight * 2 / 3, boxHeight * 2 / 3);
    iconLabel->setScaledContents(true);
    iconLabel->hide();
    innerLayout->addWidget(iconLabel);

    innerLayout->addStretch(0);

    arrowLabel = new QLabel(this);
    arrowLabel->setMinimumSize(20, 20);
    arrowLabel->setMaximumSize(20, 20);
    arrowLabel->setScaledContents(true);
    arrowLabel->setVisible(true);
    innerLayout->addWidget(arrowLabel);

    popupOpen = false;

    setView(new ComboView());
}

void StdIconDropdown::setStyleSheet(QString styleSheet)
{
    QWidget::setStyleSheet(styleSheet);
}

void StdIconDropdown::onToggled(bool)
{
    setStyleSheet(styleSheet());
}

void StdIconDropdown::showPopup()
{
    QComboBox::showPopup();
    placePopup();
}

// Styles that lay the list over the box (the current item on top of it) would cover the rows around
// the box and, for an item low in the list, run far past the window; an owner's fixed list height
// would leave an empty strip under the last item.
void StdIconDropdown::placePopup()
{
    QWidget *popup = view()->window();
    QAbstractItemView *list = view();
    int rows = 0;
    for (int row = 0; row < count(); ++row)
        rows += list->sizeHintForRow(row);
    const int listFrame = list->height() - list->viewport()->height();
    const int popupChrome = popup->height() - list->height();

    const QRect screenArea = screen()->availableGeometry();
    const QPoint boxTop = mapToGlobal(QPoint(0, 0));
    const int roomBelow = screenArea.bottom() + 1 - (boxTop.y() + height());
    const int roomAbove = boxTop.y() - screenArea.top();
    const int wanted = rows + listFrame + popupChrome;
    const bool below = wanted <= roomBelow || roomBelow >= roomAbove;
    const int popupHeight = qMin(wanted, below ? roomBelow : roomAbove);

    list->setFixedHeight(popupHeight - popupChrome);
    if (popup->layout())
        popup->layout()->activate(); // the popup's minimum height follows the list's at once
    const int x = qBound(screenArea.left(), boxTop.x(), screenArea.right() + 1 - popup->width());
    const int y = below ? boxTop.y() + height() : boxTop.y() - popupHeight;
    popup->setGeometry(x, y, popup->width(), popupHeight);

    // The list's style keeps a strip above its rounded border (a top margin beyond the border that
    // the other sides have); only the list itself is shown where those transparent pixels would be black.
    QRect shown = list->geometry();
    shown.setTop(shown.top() + list->contentsMargins().top() - list->contentsMargins().bottom());
    DesktopSupport::clipToVisiblePart(popup, shown, 4);
}

void StdIconDropdown::hidePopup()
{
    popupOpen = false;
    QComboBox::hidePopup();
}

void StdIconDropdown::mousePressEvent(QMouseEvent *event)
{
    if (!popupOpen) {
        popupOpen = true;
    } else {
        popupOpen = false;
        clearFocus();
    }
    QComboBox::mousePressEvent(event);
}

// The item icons are for the open list only; the closed box shows the frame, arrow and text.
void StdIconDropdown::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));

    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentIcon = QIcon();
    option.iconSize = QSize(-1, -1);

    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void StdIconDropdown::resizeEvent(QResizeEvent *)
{
    boxHeight = height();
    innerLayout->setContentsMargins(boxHeight / 2, 0, boxHeight / 2, 0);
    const int side = boxHeight * 2 / 3;
    iconLabel->setMinimumSize(side, side);
    iconLabel->setMaximumSize(side, side);
    // Size-dependent rules (radii, paddings) are only re-evaluated when the sheet is applied again.
    setStyleSheet(styleSheet());
}

void StdIconDropdown::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
}
