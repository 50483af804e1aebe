#include "ui/basewidget.h"

#include "buildsettings.h"
#include "ui/desktopsupport.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace {

const char *const kMinButtonStyle =
    "QPushButton{border:0px;border-image:url(:/image/%1/min_n.png)}"
    "                            QPushButton:hover{border-image:url(:/image/%1/min_h.png)}"
    "                            QPushButton:pressed{border-image:url(:/image/%1/min_h.png)} ";

const char *const kCloseButtonStyle =
    "QPushButton{border:0px;border-image:url(:/image/%1/close_n.png)}"
    "                            QPushButton:hover{border-image:url(:/image/%1/close_h.png)}"
    "                            QPushButton:pressed{border-image:url(:/image/%1/close_h.png)} ";

// The white card, inset by the 10-px shadow margin.
QRect cardOf(const QWidget *window)
{
    return QRect(10, 10, window->width() - 20, window->height() - 20);
}

// Only a translucent window's margin can show black; an opaque one is left whole.
void clipToCard(QWidget *window)
{
    if (window->testAttribute(Qt::WA_TranslucentBackground))
        DesktopSupport::clipToVisiblePart(window, cardOf(window), 0);
}

} // namespace

BaseWidget::BaseWidget(QWidget *parent)
    : QWidget(parent)
    , dragging(false)
    , dragOffset(0, 0)
{
}

void BaseWidget::makeFrameless()
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

BaseWidget::WindowButtons BaseWidget::addWindowButtons()
{
    const QString key = QString::fromUtf8(BuildSettings::productKey);
    auto *minimise = new QPushButton(this);
    minimise->setStyleSheet(QString::fromLatin1(kMinButtonStyle).arg(key));
    minimise->setGeometry(550, 20, 18, 18);
    auto *close = new QPushButton(this);
    close->setStyleSheet(QString::fromLatin1(kCloseButtonStyle).arg(key));
    close->setGeometry(575, 20, 18, 18);
    return {minimise, close};
}

void BaseWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        dragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
    }
    QWidget::mousePressEvent(event);
}

void BaseWidget::mouseMoveEvent(QMouseEvent *event)
{
    // The button check matters: a release can be lost (for example to a modal box), and the window
    // must not follow a pointer whose left button is already up.
    if (dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - dragOffset);
        event->accept();
    }
    QWidget::mouseMoveEvent(event);
}

void BaseWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        dragging = false;
        event->accept();
    }
    QWidget::mouseReleaseEvent(event);
}

void BaseWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(cardOf(this), QBrush(Qt::white));

    // Ten 1-px outlines, each a pixel further out and fainter, make the shadow in the margin.
    QColor color(200, 200, 200);
    for (int i = 0; i < 10; ++i) {
        color.setAlpha(static_cast<int>(120 - std::sqrt(static_cast<double>(i)) * 40));
        painter.setPen(color);
        painter.drawRoundedRect(QRectF(10 - i, 10 - i, width() - 20 + 2 * i, height() - 20 + 2 * i),
                                4.0, 4.0, Qt::AbsoluteSize);
    }
    painter.end();
}

// The mask follows the window's size and is settled before the window first shows, so that no frame
// with a black margin is ever drawn. A compositing manager that starts or stops later is taken into
// account at the next showing or resize.
void BaseWidget::resizeEvent(QResizeEvent *event)
{
    clipToCard(this);
    QWidget::resizeEvent(event);
}

void BaseWidget::showEvent(QShowEvent *event)
{
    clipToCard(this);
    QWidget::showEvent(event);
}
