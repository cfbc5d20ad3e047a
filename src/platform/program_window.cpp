/*
 * Finds the X11 window that belongs to a process id and puts it in front with the keyboard focus.
 * Each call opens its own XCB connection, picks the root window of the default screen and sends
 * every later query through that pair. Whether a window manager announces itself decides two
 * things: where candidates come from (its client list or the root's children) and how the window
 * is raised (a message to the manager, or a direct restack and focus). A window that is not
 * transient for another wins, and a dialog is taken only when nothing better matches.
 */
#include "platform/program_window.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace platform {

namespace {

// Every request here is checked by its own reply: a window that goes meanwhile
// gives an error reply, never an error handler's call, so nothing of the
// engine's own connection (SDL's, GTK's) is touched.
struct SXcbConnection {
    xcb_connection_t* link = nullptr;
    xcb_window_t root = 0;

    // xcb_connect returns an object even when connecting failed, and that object must be released
    // too, so the test is for null and not for a connection error.
    ~SXcbConnection()
    {
        if (link != nullptr) {
            xcb_disconnect(link);
        }
    }
};

template <class Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
XcbReply<Reply> OwnXcbReply(Reply* reply)
{
    // XCB allocates replies with malloc and leaves them to the caller, hence std::free. A null
    // reply, which stands for an error, makes an empty pointer that frees nothing.
    return XcbReply<Reply>(reply, &std::free);
}

// With onlyIfExists the server answers XCB_ATOM_NONE for a name no client has interned yet,
// instead of creating it. A failed request gives the same value, so callers have one case to test.
xcb_atom_t XcbAtom(xcb_connection_t* link, const char* name, bool onlyIfExists)
{
    auto reply = OwnXcbReply(xcb_intern_atom_reply(
        link,
        xcb_intern_atom(link, onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The 32-bit items of a property (CARDINAL, WINDOW); empty when it has none.
std::vector<std::uint32_t> XcbProperty32(xcb_connection_t* link, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type)
{
    std::vector<std::uint32_t> items;
    if (property == XCB_ATOM_NONE) {
        return items;
    }
    // No list of windows on a desktop comes near this many.
    constexpr std::uint32_t kMaxItems = 1 << 16;
    auto reply = OwnXcbReply(xcb_get_property_reply(
        link, xcb_get_property(link, 0, window, property, type, 0, kMaxItems), nullptr));
    // A missing property comes back with type None and format 0, and one of another type comes
    // back with its real type and no data, so both end here as an empty list.
    if (!reply || reply->type != type || reply->format != 32) {
        return items;
    }
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0) {
        return items;
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, so 8 bytes make two items. The copy is needed because the values lie
    // inside the reply, which is freed on return.
    items.assign(values, values + static_cast<std::size_t>(length) / 4);
    return items;
}

bool XcbManagerRuns(const SXcbConnection& connection)
{
    // A manager following the EWMH convention stores one window id in this root property. If the
    // atom was never interned, the list is empty and no manager is assumed.
    const xcb_atom_t check = XcbAtom(connection.link, "_NET_SUPPORTING_WM_CHECK", true);
    return XcbProperty32(connection.link, connection.root, check, XCB_ATOM_WINDOW).size() == 1;
}

// The windows that may be the process's: the managed ones, or without a
// manager the root's mapped children that no menu or tooltip is.
std::vector<xcb_window_t> XcbCandidates(const SXcbConnection& connection, bool managed)
{
    std::vector<xcb_window_t> windows;
    if (managed) {
        const xcb_atom_t list = XcbAtom(connection.link, "_NET_CLIENT_LIST", true);
        for (std::uint32_t window : XcbProperty32(connection.link, connection.root, list, XCB_ATOM_WINDOW)) {
            windows.push_back(window);
        }
        return windows;
    }
    auto tree = OwnXcbReply(
        xcb_query_tree_reply(connection.link, xcb_query_tree(connection.link, connection.root), nullptr));
    if (!tree) {
        return windows;
    }
    // The array lies inside the tree reply, so `tree` has to outlive the loop. The server lists
    // children from bottom to top, which is why the loop counts down.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Topmost first.
    for (int i = count - 1; i >= 0; --i) {
        auto attributes = OwnXcbReply(xcb_get_window_attributes_reply(
            connection.link, xcb_get_window_attributes(connection.link, children[i]), nullptr));
        // A window destroyed since the tree was read gives a null reply and is skipped.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            attributes->override_redirect == 0) {
            windows.push_back(children[i]);
        }
    }
    return windows;
}

bool XcbChecked(xcb_connection_t* link, xcb_void_cookie_t cookie)
{
    // This waits for the server's verdict on the request; null means it was accepted.
    xcb_generic_error_t* error = xcb_request_check(link, cookie);
    std::free(error);
    return error == nullptr;
}

}  // namespace

bool BringProgramWindowToFront(std::uint32_t processId)
{
    const char* display = std::getenv("DISPLAY");
    if (processId == 0 || !HasDisplay() || display == nullptr || display[0] == '\0') {
        return false;
    }
    SXcbConnection connection;
    int screenNumber = 0;
    connection.link = xcb_connect(nullptr, &screenNumber);
    if (connection.link == nullptr || xcb_connection_has_error(connection.link) != 0) {
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.link));
    // A DISPLAY of ":0.1" sets screenNumber to 1, so the iterator takes one step. Running out of
    // screens leaves `rem` at 0, which the next test catches.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem <= 0 || screens.data == nullptr) {
        return false;
    }
    connection.root = screens.data->root;

    const bool managed = XcbManagerRuns(connection);
    const xcb_atom_t pidAtom = XcbAtom(connection.link, "_NET_WM_PID", true);
    // If no client has ever interned this name, no window can carry the property.
    if (pidAtom == XCB_ATOM_NONE) {
        return false;
    }
    xcb_window_t chosen = 0;
    xcb_window_t dialog = 0;
    for (xcb_window_t window : XcbCandidates(connection, managed)) {
        const std::vector<std::uint32_t> pid =
            XcbProperty32(connection.link, window, pidAtom, XCB_ATOM_CARDINAL);
        if (pid.size() != 1 || pid[0] != processId) {
            continue;
        }
        if (XcbProperty32(connection.link, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW).empty()) {
            chosen = window;
            break;
        }
        // Only the first matching dialog is kept, and the search goes on. If a process lists a
        // dialog and then its main window, the main window is still chosen.
        if (dialog == 0) {
            dialog = window;
        }
    }
    if (chosen == 0) {
        chosen = dialog;
    }
    if (chosen == 0) {
        return false;
    }
    if (!managed) {
        // With no sibling given, this mode puts the window on top of the whole stack. The focus
        // request is sent only if raising it succeeded.
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        return XcbChecked(connection.link,
                          xcb_configure_window_checked(connection.link, chosen, XCB_CONFIG_WINDOW_STACK_MODE,
                                                       &above)) &&
               XcbChecked(connection.link,
                          xcb_set_input_focus_checked(connection.link, XCB_INPUT_FOCUS_PARENT, chosen,
                                                      XCB_CURRENT_TIME));
    }
    const xcb_atom_t active = XcbAtom(connection.link, "_NET_ACTIVE_WINDOW", false);
    if (active == XCB_ATOM_NONE) {
        return false;
    }
    xcb_client_message_event_t event;
    // xcb_send_event sends a fixed 32 bytes, so the data words not set below must be zero and not
    // stack contents.
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = chosen;
    event.type = active;
    // From a pager: the person chose the window themselves.
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The event goes to the root with both substructure masks, where the manager listens;
    // event.window only names the target. True means the server took the event, not that the
    // manager has acted on it.
    return XcbChecked(connection.link, xcb_send_event_checked(connection.link, 0, connection.root,
                                                              XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                                                  XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                                              reinterpret_cast<const char*>(&event)));
}

}  // namespace platform
