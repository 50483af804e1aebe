#include "ui/basewidget.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

class tst_WindowBase : public QObject
{
    Q_OBJECT

private slots:
    void drag_data();
    void drag();
    void pressOnChild_data();
    void pressOnChild();
    void cardAndShadow_data();
    void cardAndShadow();
};

namespace {

void send(QWidget *target, QEvent::Type type, const QPoint &local, const QPoint &global,
          Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Each row: a press with one button, an optional release, then a move by (dx, dy) with some buttons
// held. The window must follow the pointer exactly when, and only when, a left-button drag is on.
void tst_WindowBase::drag_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<int>("pressed");
    QTest::addColumn<int>("released");
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("follows");

    const int none = Qt::NoButton, left = Qt::LeftButton, right = Qt::RightButton, middle = Qt::MiddleButton;
    QTest::newRow("left drag") << QPoint(100, 200) << left << none << left << true;
    QTest::newRow("left drag from another place") << QPoint(-40, 730) << left << none << left << true;
    QTest::newRow("right button") << QPoint(100, 200) << right << none << right << false;
    QTest::newRow("middle button") << QPoint(100, 200) << middle << none << middle << false;
    QTest::newRow("after left release") << QPoint(100, 200) << left << left << left << false;
    QTest::newRow("right release keeps the drag") << QPoint(100, 200) << left << right << left << true;
    QTest::newRow("left no longer held") << QPoint(100, 200) << left << none << none << false;
}

void tst_WindowBase::drag()
{
    QFETCH(QPoint, start);
    QFETCH(int, pressed);
    QFETCH(int, released);
    QFETCH(int, held);
    QFETCH(bool, follows);

    BaseWidget window;
    window.resize(612, 135);
    window.move(start);
    const QPoint local(37, 21);
    const QPoint pressAt = start + local;
    const QPoint delta(55, -13);

    send(&window, QEvent::MouseButtonPress, local, pressAt, Qt::MouseButton(pressed), Qt::MouseButtons(pressed));
    if (released != Qt::NoButton)
        send(&window, QEvent::MouseButtonRelease, local, pressAt, Qt::MouseButton(released),
             Qt::MouseButtons(pressed & ~released));
    send(&window, QEvent::MouseMove, local + delta, pressAt + delta, Qt::NoButton, Qt::MouseButtons(held));

    QCOMPARE(window.pos(), follows ? start + delta : start);
}

// A press that a child ignores (a plain label) reaches the window and starts a drag; one that a
// child takes (a push button) does not.
void tst_WindowBase::pressOnChild_data()
{
    QTest::addColumn<bool>("button");
    QTest::addColumn<bool>("follows");
    QTest::newRow("label") << false << true;
    QTest::newRow("push button") << true << false;
}

void tst_WindowBase::pressOnChild()
{
    QFETCH(bool, button);
    QFETCH(bool, follows);

    BaseWidget window;
    window.setGeometry(200, 200, 612, 135);
    QWidget *child = button ? static_cast<QWidget *>(new QPushButton("Hide", &window))
                            : static_cast<QWidget *>(new QLabel("Installation failed. ", &window));
    child->setGeometry(40, 40, 120, 28);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint origin = window.pos();

    QTest::mousePress(child, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    const QPoint global = child->mapToGlobal(QPoint(5, 5));
    send(&window, QEvent::MouseMove, QPoint(50, 50), global + QPoint(30, 40), Qt::NoButton, Qt::LeftButton);

    QCOMPARE(window.pos(), follows ? origin + QPoint(30, 40) : origin);
    QTest::mouseRelease(child, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// Rendered onto a transparent image: a white card inset 10 px and, in the margin, ten 1-px outlines
// of RGB(200, 200, 200). Each outline straddles two pixel columns, so a margin pixel holds half of
// two neighbouring outlines; the expected alphas come from the outline alphas below.
void tst_WindowBase::cardAndShadow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("downloading window") << QSize(612, 135);
    QTest::newRow("home window, panel open") << QSize(612, 476);
}

void tst_WindowBase::cardAndShadow()
{
    QFETCH(QSize, size);
    const int w = size.width(), h = size.height();

    BaseWidget window;
    window.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    window.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    image = image.convertToFormat(QImage::Format_ARGB32);

    // Inside the card: plain opaque white, right up to the pixels the innermost outline half covers.
    const int midX = w / 2, midY = h / 2;
    QCOMPARE(image.pixel(11, midY), qRgba(255, 255, 255, 255));
    QCOMPARE(image.pixel(w - 12, midY), qRgba(255, 255, 255, 255));
    QCOMPARE(image.pixel(midX, 11), qRgba(255, 255, 255, 255));
    QCOMPARE(image.pixel(midX, h - 12), qRgba(255, 255, 255, 255));
    QCOMPARE(image.pixel(midX, midY), qRgba(255, 255, 255, 255));

    // Card edge pixels (10 and w - 11) are still opaque, tinted by half of the first outline.
    for (const QPoint &edge : {QPoint(10, midY), QPoint(w - 11, midY), QPoint(midX, 10), QPoint(midX, h - 11)}) {
        QCOMPARE(qAlpha(image.pixel(edge)), 255);
        QVERIFY2(qRed(image.pixel(edge)) < 255 && qRed(image.pixel(edge)) > 200, qPrintable(QString::number(qRed(image.pixel(edge)))));
    }

    const int outlineAlpha[10] = {120, 80, 63, 50, 40, 30, 22, 14, 6, 0};
    for (int c = 0; c <= 9; ++c) {
        // Pixel column c (counted from the outside) holds half of outlines 9 - c and 10 - c.
        const double a1 = outlineAlpha[9 - c];
        const double a2 = c == 0 ? 0.0 : outlineAlpha[10 - c];
        const double expected = 255.0 * (1.0 - (1.0 - 0.5 * a1 / 255.0) * (1.0 - 0.5 * a2 / 255.0));
        const QPoint spots[4] = {QPoint(c, midY), QPoint(w - 1 - c, midY), QPoint(midX, c), QPoint(midX, h - 1 - c)};
        for (const QPoint &p : spots) {
            const QRgb px = image.pixel(p);
            QVERIFY2(qAbs(qAlpha(px) - expected) <= 3,
                     qPrintable(QStringLiteral("pixel (%1, %2): alpha %3, expected %4")
                                    .arg(p.x()).arg(p.y()).arg(qAlpha(px)).arg(expected)));
            // Premultiplied storage rounds the colour of faint pixels.
            if (qAlpha(px) > 20)
                QVERIFY2(qAbs(qRed(px) - 200) <= 6, qPrintable(QStringLiteral("pixel (%1, %2): red %3")
                                    .arg(p.x()).arg(p.y()).arg(qRed(px))));
        }
    }
}

QTEST_MAIN(tst_WindowBase)
#include "tst_windowbase.moc"
