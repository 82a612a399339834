/*
 * Talks to the X server over a connection of its own. xcb only queues most requests, so the public
 * methods end with sync(), after which the server has handled them and a test may look at the
 * result through another connection. Windows opened here are remembered until they are closed, and
 * the destructor destroys the rest.
 */
#include "support/X11TestWindows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

X11TestWindows::X11TestWindows()
{
    m_connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so the error has to be asked for.
    if (xcb_connection_has_error(m_connection))
        throw std::runtime_error("no X display for the test windows");
    m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
}

X11TestWindows::~X11TestWindows()
{
    for (const xcb_window_t window : m_windows)
        xcb_destroy_window(m_connection, window);
    xcb_flush(m_connection);
    xcb_disconnect(m_connection);
}

xcb_atom_t X11TestWindows::atom(const char* name)
{
    // Creates the atom if the server doesn't know it yet. The reply is malloc'ed by xcb, hence
    // free as the deleter; without a reply the result is XCB_ATOM_NONE.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void X11TestWindows::sync()
{
    // The focus itself is of no interest. The server answers a client's requests in order, so this
    // reply means that all earlier ones were carried out.
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

xcb_window_t X11TestWindows::open(const Options& options)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    // The values must stand in the order of their mask bits, the background pixel before the event
    // mask.
    const uint32_t values[] = { options.rgb, XCB_EVENT_MASK_EXPOSURE };
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, int16_t(options.x), int16_t(options.y),
                      uint16_t(options.width), uint16_t(options.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const QByteArray title = options.title.toUtf8();
    // Without this property a reader has to fall back to WM_NAME, which holds only what Latin-1
    // can express.
    if (!options.legacyTitleOnly)
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            uint32_t(title.size()), title.constData());
    const QByteArray latin = options.title.toLatin1();
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(latin.size()), latin.constData());
    // WM_CLASS is two strings, instance and class, each ending in a NUL that counts towards the
    // length: with the default class, 12 + 14 = 26 bytes.
    std::string windowClass = "orvane-test";
    windowClass.push_back('\0');
    windowClass += options.applicationClass.toStdString();
    windowClass.push_back('\0');
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(windowClass.size()), windowClass.data());
    if (options.pid) {
        const uint32_t pid = uint32_t(*options.pid);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    if (options.windowType) {
        const xcb_atom_t type = atom(("_NET_WM_WINDOW_TYPE_" + options.windowType->toStdString()).c_str());
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                            &type);
    }
    if (options.mapped)
        xcb_map_window(m_connection, window);
    m_windows.push_back(window);
    sync();
    return window;
}

void X11TestWindows::close(xcb_window_t window)
{
    xcb_destroy_window(m_connection, window);
    // Forgotten here so that the destructor does not destroy it a second time.
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
    sync();
}

void X11TestWindows::askToClose(xcb_window_t window)
{
    // The window is not destroyed here: its owner decides what to do with the message.
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    sync();
}

void X11TestWindows::movePointer(int x, int y)
{
    // With no source window, the coordinates are absolute positions on the root window.
    xcb_warp_pointer(m_connection, XCB_NONE, m_screen->root, 0, 0, 0, 0, int16_t(x), int16_t(y));
    sync();
}

void X11TestWindows::fill(xcb_window_t window, uint32_t rgb)
{
    xcb_change_window_attributes(m_connection, window, XCB_CW_BACK_PIXEL, &rgb);
    // A new background pixel changes nothing on screen until the area is cleared; zero width and
    // height reach to the window's far edges.
    xcb_clear_area(m_connection, 0, window, 0, 0, 0, 0);
    sync();
}
