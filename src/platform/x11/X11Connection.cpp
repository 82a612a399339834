/*
 * Connects to the default X display and wraps queries for atoms and window properties. Each query
 * waits for its reply at once, so it costs a round trip, except for atoms already cached. A failed
 * query does not throw but gives an empty result, XCB_ATOM_NONE or nullopt.
 */
#include "platform/x11/X11Connection.h"

#include <cstdlib>
#include <cstring>
#include <memory>

const QString X11Connection::errorDomain = QStringLiteral("X11");

X11Connection::X11Connection()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect does not return null; even a failed connection must be disconnected. That
    // happens here because the destructor does not run when the constructor throws.
    if (const int error = xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        if (waylandWithoutX11())
            throw PlatformError(CaptureStreamErrors::domain, CaptureStreamErrors::userDeclined,
                                QStringLiteral("The session has no X11 display to capture"));
        throw PlatformError(errorDomain, error, QStringLiteral("Could not connect to the X display"));
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // screenNumber comes from the display name: 1 for ":0.1" steps once past the first screen.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_screen = it.data;
}

X11Connection::~X11Connection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_atom_t X11Connection::atom(const char* name)
{
    auto found = m_atoms.find(name);
    if (found != m_atoms.end())
        return found->second;
    const auto reply = x11Reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // A failed lookup is cached too, so the name keeps giving XCB_ATOM_NONE on this connection.
    m_atoms.emplace(name, value);
    return value;
}

std::string X11Connection::atomName(xcb_atom_t atom)
{
    const auto reply = x11Reply(xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr));
    if (!reply)
        return {};
    // The name in the reply has no terminating zero, so its length must be passed.
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
}

std::vector<uint8_t> X11Connection::property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE)
        return {};
    // The length counts 32-bit units, so at most 4 MiB are read. If the property has another type
    // than the one asked for, the server sends no data and the result is empty.
    const auto reply = x11Reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 1u << 20), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint8_t>(data, data + xcb_get_property_value_length(reply.get()));
}

std::vector<uint32_t> X11Connection::cardinals(xcb_window_t window, const char* name, xcb_atom_t type)
{
    const auto bytes = property(window, atom(name), type);
    // Only whole values count: 10 bytes give 2 values, and the last 2 bytes are dropped.
    std::vector<uint32_t> values(bytes.size() / 4);
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

std::optional<std::string> X11Connection::text(xcb_window_t window, const char* name, xcb_atom_t type)
{
    const auto bytes = property(window, atom(name), type);
    // A missing property and one that is present but empty both give nullopt.
    if (bytes.empty())
        return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

bool waylandWithoutX11()
{
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset.
    return session && std::strcmp(session, "wayland") == 0 && (!display || !*display);
}
