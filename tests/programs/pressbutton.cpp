// Presses a button of another program's window from outside, as a user would: waits until one of its
// shown top-level windows (found by WM_CLASS) shows the button's colour over an area the size of a
// button, then clicks its centre with xdotool. A button drawn in its disabled colour is not pressed, so
// waiting for the enabled colour is waiting for the button to be usable.
//
//   pressbutton <window class> <#rrggbb> <minimum width> <minimum height> [timeout s, default 60]
//
// Exit status 0 once clicked; 1 when the window or the colour did not show in time; 2 for bad arguments.
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The bounding box of every horizontal run of `colour` at least `minWidth` pixels long; empty when none.
QRect findArea(xcb_connection_t *conn, xcb_window_t window, QRgb colour, int minWidth)
{
    auto *geometry = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
    if (!geometry)
        return QRect();
    const int width = geometry->width;
    const int height = geometry->height;
    std::free(geometry);
    auto *image = xcb_get_image_reply(
        conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(width), uint16_t(height), ~0u),
        nullptr);
    if (!image)
        return QRect();
    QRect area;
    // 24-bit depth: 32 bits a pixel, 0x00RRGGBB on this little-endian machine.
    if (xcb_get_image_data_length(image) >= width * height * 4) {
        const auto *pixels = reinterpret_cast<const quint32 *>(xcb_get_image_data(image));
        for (int y = 0; y < height; ++y) {
            int run = 0;
            for (int x = 0; x <= width; ++x) {
                if (x < width && (pixels[y * width + x] & 0xffffff) == (colour & 0xffffff)) {
                    ++run;
                    continue;
                }
                if (run >= minWidth)
                    area |= QRect(x - run, y, run, 1);
                run = 0;
            }
        }
    }
    std::free(image);
    return area;
}

QByteArray windowClassOf(xcb_connection_t *conn, xcb_window_t window)
{
    auto *reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, false, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    QByteArray value;
    if (reply)
        value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    const QList<QByteArray> parts = value.split('\0'); // instance, class
    return parts.size() > 1 ? parts.at(1) : QByteArray();
}

QList<xcb_window_t> childrenOf(xcb_connection_t *conn, xcb_window_t window)
{
    QList<xcb_window_t> children;
    if (auto *reply = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr)) {
        const xcb_window_t *list = xcb_query_tree_children(reply);
        for (int i = 0; i < xcb_query_tree_children_length(reply); ++i)
            children.append(list[i]);
        std::free(reply);
    }
    return children;
}

bool isViewable(xcb_connection_t *conn, xcb_window_t window)
{
    auto *reply = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// Shown top-level windows of the class: children of the root, or of a window manager's frames.
QList<xcb_window_t> shownWindows(xcb_connection_t *conn, const QByteArray &windowClass)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    QList<xcb_window_t> found;
    for (xcb_window_t top : childrenOf(conn, root)) {
        if (!isViewable(conn, top))
            continue;
        for (xcb_window_t window : QList<xcb_window_t>{top} + childrenOf(conn, top)) {
            if (windowClassOf(conn, window) == windowClass && isViewable(conn, window))
                found.append(window);
        }
    }
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 || !QColor::isValidColor(args.at(2))) {
        std::fprintf(stderr, "usage: pressbutton <window class> <#rrggbb> <min width> <min height> [timeout s]\n");
        return 2;
    }
    const QByteArray windowClass = args.at(1).toLocal8Bit();
    const QRgb colour = QColor(args.at(2)).rgb();
    const int minWidth = args.at(3).toInt();
    const int minHeight = args.at(4).toInt();
    const int timeoutMs = (args.size() > 5 ? args.at(5).toInt() : 60) * 1000;

    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "pressbutton: no X display\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        for (xcb_window_t window : shownWindows(conn, windowClass)) {
            const QRect area = findArea(conn, window, colour, minWidth);
            if (area.height() < minHeight)
                continue;
            const QPoint centre = area.center();
            const int status = QProcess::execute(QStringLiteral("xdotool"),
                                                 {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                                  QString::number(window), QString::number(centre.x()),
                                                  QString::number(centre.y()), QStringLiteral("click"),
                                                  QStringLiteral("1")});
            xcb_disconnect(conn);
            if (status != 0)
                std::fprintf(stderr, "pressbutton: xdotool failed (%d)\n", status);
            return status == 0 ? 0 : 1;
        }
        QThread::msleep(100);
    }
    xcb_disconnect(conn);
    std::fprintf(stderr, "pressbutton: no %s area in the window in time\n", qPrintable(args.at(2)));
    return 1;
}
