#include "windowlookup.h"

#include <QByteArray>
#include <QList>
#include <QVector>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Platform {
namespace {

template<typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// One connection per call: these are rare, one-shot operations of a starting process.
class Connection
{
public:
    Connection()
    {
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            conn = xcb_connect(nullptr, &screenNumber);
            if (xcb_connection_has_error(conn)) {
                xcb_disconnect(conn);
                conn = nullptr;
            }
        }
    }
    ~Connection()
    {
        if (conn) {
            xcb_flush(conn);
            xcb_disconnect(conn);
        }
    }
    explicit operator bool() const { return conn != nullptr; }

    xcb_window_t root() const
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        return it.data->root;
    }

    xcb_atom_t atom(const char *name, bool onlyIfExists = true) const
    {
        auto cookie = xcb_intern_atom(conn, onlyIfExists, uint16_t(std::strlen(name)), name);
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The raw bytes of a property (at most 64 KiB), empty when it is missing.
    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        if (property == XCB_ATOM_NONE)
            return QByteArray();
        auto cookie = xcb_get_property(conn, false, window, property, type, 0, 16384);
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(conn, cookie, nullptr), &std::free);
        if (!reply || reply->type == XCB_ATOM_NONE)
            return QByteArray();
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    QVector<xcb_window_t> children(xcb_window_t window) const
    {
        QVector<xcb_window_t> result;
        XcbReply<xcb_query_tree_reply_t> reply(
            xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr), &std::free);
        if (reply) {
            const xcb_window_t *list = xcb_query_tree_children(reply.get());
            result.reserve(xcb_query_tree_children_length(reply.get()));
            for (int i = 0; i < xcb_query_tree_children_length(reply.get()); ++i)
                result.append(list[i]);
        }
        return result;
    }

    xcb_connection_t *conn = nullptr;
    int screenNumber = 0;
};

QString windowClassOf(const Connection &c, xcb_window_t window)
{
    // WM_CLASS holds two NUL-terminated strings: instance name, then class name.
    const QList<QByteArray> parts = c.property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    return parts.size() >= 2 ? QString::fromLocal8Bit(parts.at(1)) : QString();
}

QString titleOf(const Connection &c, xcb_window_t window)
{
    const QByteArray netName = c.property(window, c.atom("_NET_WM_NAME"), c.atom("UTF8_STRING"));
    if (!netName.isEmpty())
        return QString::fromUtf8(netName);
    return QString::fromLocal8Bit(c.property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY));
}

bool matches(const Connection &c, xcb_window_t window, const QString &windowClass, const QString &title)
{
    return windowClassOf(c, window) == windowClass && titleOf(c, window) == title;
}

// The X server's current time. Window managers weigh activation requests by their timestamp and may
// refuse one that carries none, so it is read the usual way: a property change on a window of our own
// comes back as an event stamped with the server's time.
xcb_timestamp_t serverTime(const Connection &c)
{
    const xcb_window_t probe = xcb_generate_id(c.conn);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c.conn, XCB_COPY_FROM_PARENT, probe, c.root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(c.conn, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c.conn);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c.conn)) {
        const bool done = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (done)
            time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
        std::free(event);
        if (done)
            break;
    }
    xcb_destroy_window(c.conn, probe);
    return time;
}

bool windowManagerRuns(const Connection &c)
{
    return !c.property(c.root(), c.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).isEmpty();
}

// Asks the window manager to activate the window: it de-iconifies, raises and focuses it.
void requestActivation(const Connection &c, xcb_window_t window)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = c.atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // from a pager: an explicit request on the user's behalf
    event.data.data32[1] = serverTime(c);
    xcb_send_event(c.conn, false, c.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

} // namespace

WindowId findTopLevelWindow(const QString &windowClass, const QString &title)
{
    Connection c;
    if (!c)
        return 0;
    // With a window manager, its client list names the top-level windows; without one they are the
    // root's children. Reparenting managers keep the client list, so frames never get in the way.
    const QByteArray clients = c.property(c.root(), c.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    QVector<xcb_window_t> candidates;
    for (int i = 0; i + 4 <= clients.size(); i += 4) {
        xcb_window_t w;
        std::memcpy(&w, clients.constData() + i, 4);
        candidates.append(w);
    }
    candidates += c.children(c.root());
    for (xcb_window_t window : qAsConst(candidates)) {
        if (matches(c, window, windowClass, title))
            return window;
    }
    return 0;
}

bool isWindowMinimised(WindowId window)
{
    Connection c;
    if (!c || !window)
        return false;
    const xcb_atom_t wmState = c.atom("WM_STATE");
    const QByteArray state = c.property(window, wmState, wmState);
    if (state.size() < 4)
        return false;
    quint32 value;
    std::memcpy(&value, state.constData(), 4);
    return value == 3; // IconicState
}

void restoreWindow(WindowId window)
{
    Connection c;
    if (!c || !window)
        return;
    // Mapping an iconic window asks the window manager to return it to the normal state (ICCCM).
    xcb_map_window(c.conn, window);
    if (windowManagerRuns(c))
        requestActivation(c, window);
    else
        xcb_set_input_focus(c.conn, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
}

void bringToForeground(WindowId window)
{
    Connection c;
    if (!c || !window)
        return;
    // Window managers may refuse to move the focus away from the window the user works in (focus
    // stealing prevention, like Windows' foreground lock); the raise still brings the window up.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c.conn, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    if (windowManagerRuns(c))
        requestActivation(c, window);
    else
        xcb_set_input_focus(c.conn, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
}

} // namespace Platform
