// Stands in for a program that hangs after copying: takes the CLIPBOARD selection, says "owned"
// and holds it until its input closes. With "silent" it answers no request at all; with
// "lists-images" it answers TARGETS with a picture and text types but never sends their data.
// Each request is told on a line "asked <type>".
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Puts the list of types on the requestor's property and tells it so.
void answerTargets(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
                   const std::vector<xcb_atom_t>& types) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                        XCB_ATOM_ATOM, 32, static_cast<uint32_t>(types.size()), types.data());
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = request.property;
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(connection);
}

// Says which type a request asks for and, when the types are to be listed, lists them.
void handle(xcb_connection_t* connection, const xcb_generic_event_t& event, bool listsImages,
            const std::vector<xcb_atom_t>& offered) {
    if ((event.response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return;
    const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(event);
    const std::unique_ptr<xcb_get_atom_name_reply_t, FreeReply> name(xcb_get_atom_name_reply(
        connection, xcb_get_atom_name(connection, request.target), nullptr));
    if (name) {
        std::printf("asked %.*s\n", xcb_get_atom_name_name_length(name.get()),
                    xcb_get_atom_name_name(name.get()));
        std::fflush(stdout);
    }
    if (listsImages && request.target == offered.front())
        answerTargets(connection, request, offered);
}

} // namespace

int main(int argc, char** argv) {
    const bool listsImages = argc == 2 && std::strcmp(argv[1], "lists-images") == 0;
    if (argc != 2 || (!listsImages && std::strcmp(argv[1], "silent") != 0)) {
        std::fprintf(stderr, "usage: %s silent|lists-images\n", argv[0]);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = atom(connection, "CLIPBOARD");
    // TARGETS first.
    const std::vector<xcb_atom_t> offered = {atom(connection, "TARGETS"),
                                             atom(connection, "image/png"),
                                             atom(connection, "UTF8_STRING")};
    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeReply> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard),
                                      nullptr));
    if (!owner || owner->owner != window)
        return 1;
    std::puts("owned");
    std::fflush(stdout);

    pollfd watched[] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {0, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            handle(connection, *event, listsImages, offered);
            std::free(event);
        }
        if (xcb_connection_has_error(connection) || ::poll(watched, 2, -1) < 0)
            return 1;
        char byte = 0;
        if ((watched[1].revents & (POLLIN | POLLHUP)) && ::read(0, &byte, 1) <= 0)
            break;
    }
    // A round trip: every request sent to this owner before now is queued when it returns.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        handle(connection, *event, listsImages, offered);
        std::free(event);
    }
    return 0;
}
