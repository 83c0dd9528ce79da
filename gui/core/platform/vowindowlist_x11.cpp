/*
 * Reads the rectangles of the top-level windows from the X server. topLevelWindowRects() opens an
 * X11 connection for the call, takes the window ids from the window manager's stacking list or
 * else from the root's children, and asks for each window's geometry, position, state, type and
 * frame. Requests go out in batches before their replies are awaited, which saves a round trip per
 * request. A window that disappears meanwhile yields null replies and is left out.
 */
#include "core/platform/voplatform_p.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <xcb/xcb.h>

#include <QtCore/QVector>

#include <cstdlib>
#include <cstring>

// The list is read over a connection of its own, made and closed per call:
// Qt's connection is private API, and a screen capture asks once.
namespace {

// Frees an xcb reply, which the library allocates with malloc, at the end of the scope. p is null
// when the request failed, so test it before use. Copying is disabled because two owners would
// free the same block.
template<class T>
struct Reply
{
    T *p = nullptr;
    explicit Reply(T *reply) : p(reply) {}
    ~Reply() { std::free(p); }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
};

// The enumerators index both AtomNames and X11::atoms, so a new one goes before AtomCount, with
// its name at the same place in AtomNames.
enum Atom { ClientListStacking, WmState, WmStateHidden, WmWindowType, WmWindowTypeDesktop, FrameExtents, AtomCount };

const char *const AtomNames[AtomCount] = {"_NET_CLIENT_LIST_STACKING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                          "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP",
                                          "_NET_FRAME_EXTENTS"};

struct X11
{
    xcb_connection_t *c = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t atoms[AtomCount] = {};

    ~X11()
    {
        // xcb_connect returns an object even when connecting fails, and that too must be given to
        // xcb_disconnect; this covers the early returns of open().
        if (c)
            xcb_disconnect(c);
    }

    bool open()
    {
        int screenNumber = 0;
        c = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(c))
            return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; it.rem && i < screenNumber; ++i)
            xcb_screen_next(&it);
        if (!it.rem)
            return false;
        root = it.data->root;
        xcb_intern_atom_cookie_t cookies[AtomCount];
        for (int i = 0; i < AtomCount; ++i)
            cookies[i] = xcb_intern_atom(c, 0, uint16_t(strlen(AtomNames[i])), AtomNames[i]);
        for (int i = 0; i < AtomCount; ++i) {
            Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookies[i], nullptr));
            atoms[i] = r.p ? r.p->atom : XCB_NONE;
        }
        return true;
    }

    xcb_get_property_cookie_t property(xcb_window_t window, Atom name, xcb_atom_t type)
    {
        // The length is counted in 32-bit units, so a reply carries at most 4096 values (16384
        // bytes). A property of another type than the one asked for comes back without data.
        return xcb_get_property(c, 0, window, atoms[name], type, 0, 4096);
    }

    // The 32-bit values of a property reply, in order or reversed. (Qt's
    // containers: the library exports no standard-library instantiations.)
    static QVector<quint32> values(xcb_get_property_reply_t *reply, bool reversed = false)
    {
        QVector<quint32> list;
        // A property that is not set has format 0 in its reply, so it gives an empty list just as
        // a failed request does.
        if (!reply || reply->format != 32)
            return list;
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        list.reserve(count);
        for (int i = 0; i < count; ++i)
            list.append(data[reversed ? count - 1 - i : i]);
        return list;
    }

    // The window manager's stacking list, front to back; empty without one.
    QVector<quint32> managedWindows()
    {
        // The property lists the windows bottom to top, hence the reversal: ids 5, 7, 9 come back
        // as 9, 7, 5.
        const xcb_get_property_cookie_t cookie = property(root, ClientListStacking, XCB_ATOM_WINDOW);
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, nullptr));
        return values(r.p, true);
    }

    // Without a window manager: the root's mapped children that are not
    // override-redirect (menus, tooltips), front to back.
    QVector<quint32> rootChildren()
    {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (!tree.p)
            return {};
        const xcb_window_t *children = xcb_query_tree_children(tree.p);
        const int count = xcb_query_tree_children_length(tree.p);
        QVector<xcb_get_window_attributes_cookie_t> cookies;
        cookies.reserve(count);
        for (int i = 0; i < count; ++i)
            cookies.append(xcb_get_window_attributes(c, children[i]));
        QVector<quint32> list;
        // The tree reply is bottom to top as well, so walking it from the end puts the front
        // window first. xcb lets replies be fetched in another order than the requests were sent.
        for (int i = count - 1; i >= 0; --i) {
            Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, cookies.at(i), nullptr));
            if (a.p && a.p->map_state == XCB_MAP_STATE_VIEWABLE && !a.p->override_redirect)
                list.append(children[i]);
        }
        return list;
    }
};

// The pending requests for one window. topLevelWindowRects() fills it by position, so the field
// order must match the braces there.
struct WindowCookies
{
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t frame;
};

} // namespace

QList<QRect> VoX11WindowList::topLevelWindowRects()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    X11 x;
    if (!x.open())
        return {};
    QVector<quint32> windows = x.managedWindows();
    const bool managed = !windows.isEmpty();
    if (!managed)
        windows = x.rootChildren();

    QVector<WindowCookies> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t w : qAsConst(windows)) {
        // xcb_get_geometry gives a position relative to the parent, which may be a window
        // manager's frame; translating the window's (0, 0) to the root gives its place on the
        // screen.
        cookies.append({xcb_get_geometry(x.c, w), xcb_translate_coordinates(x.c, w, x.root, 0, 0),
                           x.property(w, WmState, XCB_ATOM_ATOM), x.property(w, WmWindowType, XCB_ATOM_ATOM),
                           x.property(w, FrameExtents, XCB_ATOM_CARDINAL)});
    }

    QScreen *primary = QGuiApplication::primaryScreen();
    const qreal ratio = primary ? primary->devicePixelRatio() : 1.0;
    QList<QRect> rects;
    for (const WindowCookies &wc : cookies) {
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x.c, wc.geometry, nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(x.c, wc.origin, nullptr));
        Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(x.c, wc.state, nullptr));
        Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(x.c, wc.type, nullptr));
        Reply<xcb_get_property_reply_t> frame(xcb_get_property_reply(x.c, wc.frame, nullptr));
        if (!geometry.p || !origin.p)
            continue;
        const QVector<quint32> states = X11::values(state.p);
        const QVector<quint32> types = X11::values(type.p);
        // Minimised windows and the desktop itself are not on screen as
        // windows; docks and panels are (the menu bar of other desktops).
        if (states.contains(x.atoms[WmStateHidden]) || types.contains(x.atoms[WmWindowTypeDesktop]))
            continue;
        QRect r(origin.p->dst_x, origin.p->dst_y, geometry.p->width, geometry.p->height);
        const QVector<quint32> extents = X11::values(frame.p);
        // The extents are left, right, top, bottom. A 400x300 window at (100, 100) with extents 1,
        // 1, 30, 1 becomes 402x331 at (99, 70).
        if (managed && extents.size() == 4)
            r.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
        // X reports device pixels. With a ratio of 2, 800x600 at (100, 50) becomes 400x300 at (50,
        // 25). The primary screen's ratio is applied whichever screen the window is on.
        if (ratio != 1.0)
            r = QRect(qRound(r.x() / ratio), qRound(r.y() / ratio), qRound(r.width() / ratio),
                      qRound(r.height() / ratio));
        rects.append(r);
    }
    return rects;
}
