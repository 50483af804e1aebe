#include "ui/stdicondropdown.h"

#include "ui/comboview.h"

#include <QHBoxLayout>
#include <QLabel>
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
