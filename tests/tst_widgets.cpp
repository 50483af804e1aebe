// KW_TEST_RUN_SERIAL: activates windows and moves keyboard focus on the shared display.

#include "ui/comboview.h"
#include "ui/stdicondropdown.h"
#include "ui/stdlabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

// Qt Test runs each private slot as a test function, and a slot named X_data supplies the rows
// that the slot X fetches with QFETCH.
class tst_Widgets : public QObject
{
    Q_OBJECT

private slots:
    void dropdownLayout_data();
    void dropdownLayout();
    void dropdownPopupOpen_data();
    void dropdownPopupOpen();
    void dropdownSecondPressTakesFocus();
    void dropdownChoosingClosesState();
    void dropdownPopupWindow();
    void dropdownPaintsNoItemIcon();
    void comboViewOptions();
    void labelClicked_data();
    void labelClicked();
};

namespace {

// Yields null when the widget at that layout position is not a QLabel, such as for a spacer item.
// The callers check the result with QVERIFY.
QLabel *innerLabel(StdIconDropdown &box, int index)
{
    return qobject_cast<QLabel *>(box.layout()->itemAt(index)->widget());
}

// Sends a single press at local (5, 5) with the matching global point, so the handler runs before
// sendEvent returns. No release follows, so each call is a lone press.
void press(QWidget *target, Qt::MouseButton button)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), target->mapToGlobal(QPoint(5, 5)), button,
                      button, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Height 0 stands for a box that was never resized.
void tst_Widgets::dropdownLayout_data()
{
    // The rows pin the margins and icon side to the box height. For example, 32 px gives 16 on
    // each side and a 21 px icon, while 47 px gives 23 and 31. A box that was never resized
    // expects 15 and 7 with a 20 px icon.
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("iconSide");

    QTest::newRow("never resized") << 0 << 15 << 7 << 20;
    QTest::newRow("32 px") << 32 << 16 << 16 << 21;
    QTest::newRow("30 px") << 30 << 15 << 15 << 20;
    QTest::newRow("47 px") << 47 << 23 << 23 << 31;
}

void tst_Widgets::dropdownLayout()
{
    QFETCH(int, height);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, iconSide);

    StdIconDropdown box;
    box.addItem(QIcon(), "English");
    // Only rows with a height resize and show the box. The height check confirms the resize took
    // effect before the layout is inspected.
    if (height > 0) {
        box.resize(120, height);
        box.show();
        QCOMPARE(box.height(), height);
    }

    auto *layout = qobject_cast<QHBoxLayout *>(box.layout());
    QVERIFY(layout);
    // The layout must hold exactly an icon label, a spacer and an arrow label in that order,
    // because the innerLabel indexes 0 and 2 rely on it.
    QCOMPARE(layout->count(), 3);
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->contentsMargins(), QMargins(left, 0, right, 0));

    QLabel *icon = innerLabel(box, 0);
    QVERIFY(layout->itemAt(1)->spacerItem());
    QLabel *arrow = innerLabel(box, 2);
    QVERIFY(icon && arrow);
    QCOMPARE(icon->minimumSize(), QSize(iconSide, iconSide));
    QCOMPARE(icon->maximumSize(), QSize(iconSide, iconSide));
    // The icon label stays hidden even after an item with an empty QIcon is added. The arrow is
    // visible but carries neither text nor a pixmap.
    QVERIFY(icon->isHidden());
    QCOMPARE(arrow->minimumSize(), QSize(20, 20));
    QCOMPARE(arrow->maximumSize(), QSize(20, 20));
    QVERIFY(!arrow->isHidden());
    QVERIFY(arrow->text().isEmpty() && arrow->pixmap(Qt::ReturnByValue).isNull());
}

// Steps: "p" a (right-button) press, "h" hidePopup.
void tst_Widgets::dropdownPopupOpen_data()
{
    // The steps string is read one character at a time. Every character other than 'p' calls
    // hidePopup.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("open");

    QTest::newRow("new box") << "" << false;
    QTest::newRow("press") << "p" << true;
    QTest::newRow("press, press") << "pp" << false;
    QTest::newRow("press, press, press") << "ppp" << true;
    QTest::newRow("press, hide") << "ph" << false;
    QTest::newRow("press, hide, press") << "php" << true;
    QTest::newRow("hide") << "h" << false;
}

void tst_Widgets::dropdownPopupOpen()
{
    QFETCH(QString, steps);
    QFETCH(bool, open);

    StdIconDropdown box;
    // In the rows, each press flips the open state ("pp" is closed, "ppp" is open), and hidePopup
    // leaves it closed even on a box that never opened. The box is never shown here.
    for (QChar step : steps) {
        if (step == 'p')
            press(&box, Qt::RightButton);
        else
            box.hidePopup();
    }
    QCOMPARE(box.isPopupOpen(), open);
}

void tst_Widgets::dropdownSecondPressTakesFocus()
{
    // The window must be exposed and active before setFocus; otherwise hasFocus would be false no
    // matter what the box does.
    QWidget window;
    auto *box = new StdIconDropdown(&window);
    box->setGeometry(10, 10, 120, 32);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    QVERIFY(box->hasFocus());

    press(box, Qt::RightButton);
    QVERIFY(box->hasFocus());
    // The first press keeps focus on the box, and the second press moves it away.
    press(box, Qt::RightButton);
    QVERIFY(!box->hasFocus());
}

// Choosing an item closes the list through hidePopup, so the next press counts as a first one.
void tst_Widgets::dropdownChoosingClosesState()
{
    QWidget window;
    auto *box = new StdIconDropdown(&window);
    box->addItems({"English", "Deutsch", "Français"});
    box->setGeometry(10, 10, 120, 32);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // This test opens the real list with a left press, and QTRY_VERIFY polls until the view
    // becomes visible.
    QTest::mousePress(box, Qt::LeftButton);
    QTRY_VERIFY(box->view()->isVisible());
    QVERIFY(box->isPopupOpen());

    // Selecting row 2 and pressing Return commits that item. After the view hides, the box must
    // report index 2 and a closed popup.
    box->view()->setCurrentIndex(box->model()->index(2, 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentIndex(), 2);
    QVERIFY(!box->isPopupOpen());
}

void tst_Widgets::dropdownPopupWindow()
{
    StdIconDropdown box;
    const Qt::WindowFlags wanted = Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
    QWidget *popup = box.view()->window();
    QVERIFY(popup != &box);
    // The flags are compared for equality, so any extra flag on the popup window fails the test.
    QCOMPARE(popup->windowFlags(), wanted);
    QVERIFY(popup->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(box.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(box.maxVisibleItems(), 6);
    QVERIFY(dynamic_cast<ComboView *>(box.view()));

    // An owner installing its own list keeps the same popup window and its settings.
    box.setView(new QListView);
    QCOMPARE(box.view()->window(), popup);
    QCOMPARE(popup->windowFlags(), wanted);
    QVERIFY(popup->testAttribute(Qt::WA_TranslucentBackground));
}

void tst_Widgets::dropdownPaintsNoItemIcon()
{
    // A pure-red icon is set on the item, and the rendered box must show no pure-red pixel while
    // its current text stays non-empty.
    QPixmap red(16, 16);
    red.fill(Qt::red);
    StdIconDropdown box;
    box.setIconSize(QSize(16, 16));
    box.addItem(QIcon(red), "English");
    box.resize(160, 32);

    QImage image(box.size(), QImage::Format_ARGB32);
    // qRgb sets alpha to 255, so only opaque pure red is counted. The white fill keeps transparent
    // areas from matching anything.
    image.fill(Qt::white);
    box.render(&image);
    int redPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(255, 0, 0))
                ++redPixels;
    QCOMPARE(redPixels, 0);
    QVERIFY(!box.currentText().isEmpty());
}

namespace {
// A using-declaration exposes ComboView's protected viewOptions so the test can call it. The
// struct adds no state.
struct ViewProbe : ComboView
{
    using ComboView::viewOptions;
};
} // namespace

void tst_Widgets::comboViewOptions()
{
    ViewProbe view;
    const QStyleOptionViewItem options = view.viewOptions();
    // The alignments are compared as raw ints, so any extra flag bit fails the test.
    QCOMPARE(int(options.displayAlignment), 0x81);
    QCOMPARE(int(options.decorationAlignment), 0x86);
    QCOMPARE(options.decorationPosition, QStyleOptionViewItem::Right);
}

void tst_Widgets::labelClicked_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("releaseOutside");
    QTest::addColumn<bool>("release");
    QTest::addColumn<int>("clicks");

    // Every button gives one click, and a release outside the label still counts. A press with no
    // release gives none.
    QTest::newRow("left") << int(Qt::LeftButton) << false << true << 1;
    QTest::newRow("right") << int(Qt::RightButton) << false << true << 1;
    QTest::newRow("middle") << int(Qt::MiddleButton) << false << true << 1;
    QTest::newRow("released outside") << int(Qt::LeftButton) << true << true << 1;
    QTest::newRow("press without release") << int(Qt::LeftButton) << false << false << 0;
}

void tst_Widgets::labelClicked()
{
    QFETCH(int, button);
    QFETCH(bool, releaseOutside);
    QFETCH(bool, release);
    QFETCH(int, clicks);

    QWidget window;
    auto *label = new StdLabel(&window);
    label->setText("Retry > ");
    label->setGeometry(10, 10, 80, 20);
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The spy is attached only after the window is exposed, so it records just the press and
    // release that follow.
    QSignalSpy spy(label, &StdLabel::sClicked);

    const auto b = Qt::MouseButton(button);
    QTest::mousePress(label, b, Qt::NoModifier, QPoint(5, 5));
    if (release)
        QTest::mouseRelease(label, b, Qt::NoModifier, releaseOutside ? QPoint(150, 70) : QPoint(5, 5));
    QCOMPARE(spy.count(), clicks);
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_Widgets)
#include "tst_widgets.moc"
