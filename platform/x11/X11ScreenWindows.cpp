/*
 * Asks the X server for the window rectangles on the screen and for the pointer, and moves the
 * pointer, over whatever connection x11Connection() returns. The window list starts from the
 * root's children, which are usually the window manager's frames rather than the clients, so the
 * helpers translate between the two: one climbs from a client to its frame, another looks down
 * from a frame for a client. Without a connection, or when the server's answer fails, the queries
 * give an empty result and a move does nothing.
 */
#include "platform/ScreenWindows.h"
#include "platform/x11/X11Connection.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

namespace {

// The child of the root window that holds `window`: its window manager's frame, or itself.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window) {
    // Window managers nest a client a few windows deep at most; the bound guards a broken tree.
    for (int depth = 0; depth < 16; ++depth) {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        // A client inside one frame takes two passes: the first climbs to the frame, the second
        // finds the root as its parent and returns the frame. A failed query returns the last
        // window reached.
        if (!tree || tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root)
            return window;
        window = tree->parent;
    }
    return window;
}

xcb_atom_t wmStateAtom(xcb_connection_t* connection) {
    constexpr std::string_view name = "WM_STATE";
    // The 1 asks for the atom only if it exists already. If no program has created it, no window
    // can carry the property, and framesAClient() answers false at once.
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, name.size(), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Whether a window the window manager did not manage is one of its frames (IceWM makes its frames
// so) rather than a menu or a tooltip: a window it manages lies inside, a level or two down.
bool framesAClient(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState,
                   int depth = 2) {
    // Depth 2 tests the children, the recursive call with 1 tests the grandchildren, and 0 ends
    // the search.
    if (wmState == XCB_ATOM_NONE || depth == 0)
        return false;
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_property_cookie_t> states;
    // A length of zero fetches no value: the reply's type alone tells whether the property is
    // there.
    for (int i = 0; i < count; ++i)
        states.push_back(xcb_get_property(connection, 0, children[i], wmState, XCB_ATOM_ANY, 0, 0));
    bool managed = false;
    // Each reply is collected even after a match, so that none stays queued in the connection.
    for (const xcb_get_property_cookie_t cookie : states) {
        const Reply<xcb_get_property_reply_t> state(
            xcb_get_property_reply(connection, cookie, nullptr));
        managed = managed || (state && state->type != XCB_ATOM_NONE);
    }
    return managed || std::any_of(children, children + count, [&](xcb_window_t child) {
               return framesAClient(connection, child, wmState, depth - 1);
           });
}

} // namespace

std::vector<QRect> ScreenWindows::frontToBack(const std::vector<WId>& leftOut) {
    xcb_connection_t* const connection = x11Connection();
    if (connection == nullptr)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return {};
    // Callers may pass client windows, while the list below holds root children; without this step
    // a framed window would never match.
    std::set<xcb_window_t> skipped;
    for (const WId id : leftOut)
        skipped.insert(topLevelOf(connection, static_cast<xcb_window_t>(id)));

    // The root's children come bottom first; every question is asked before any answer is read.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(connection, children[i]));
        geometries.push_back(xcb_get_geometry(connection, children[i]));
    }
    const xcb_atom_t wmState = wmStateAtom(connection);
    std::vector<QRect> frames;
    for (int i = 0; i < count; ++i) {
        // Both replies are taken before the loop can skip the window, so neither is left unread. A
        // window closed since the tree was read gives a null reply and is passed over.
        const Reply<xcb_get_window_attributes_reply_t> attribute(
            xcb_get_window_attributes_reply(connection, attributes[i], nullptr));
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, geometries[i], nullptr));
        if (!attribute || !geometry || attribute->map_state != XCB_MAP_STATE_VIEWABLE ||
            attribute->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT || skipped.contains(children[i]))
            continue;
        // Tested last, because looking for a client inside costs further round trips.
        if (attribute->override_redirect && !framesAClient(connection, children[i], wmState))
            continue;
        const int border = geometry->border_width;
        // X reports the outer corner but a size without the border: a width of 800 with a border
        // of 2 gives 804.
        frames.emplace_back(geometry->x, geometry->y, geometry->width + 2 * border,
                            geometry->height + 2 * border);
    }
    std::reverse(frames.begin(), frames.end());
    return frames;
}

std::optional<QPoint> ScreenWindows::pointer() {
    xcb_connection_t* const connection = x11Connection();
    if (connection == nullptr)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    if (!reply)
        return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}

void ScreenWindows::movePointer(QPoint pixel) {
    xcb_connection_t* const connection = x11Connection();
    if (connection == nullptr)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // No source window and a zero source area make the move unconditional; the root as destination
    // makes the coordinates absolute. The protocol carries them as signed 16-bit values.
    xcb_warp_pointer(connection, XCB_WINDOW_NONE, root, 0, 0, 0, 0, static_cast<int16_t>(pixel.x()),
                     static_cast<int16_t>(pixel.y()));
    // Nothing here waits for a reply, so without the flush the request could stay in the output
    // buffer.
    xcb_flush(connection);
}
