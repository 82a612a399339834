#pragma once

#include "platform/PlatformError.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An XCB reply, freed with the C allocator as XCB requires.
template <class T>
using X11Reply = std::unique_ptr<T, decltype(&free)>;

template <class T>
X11Reply<T> x11Reply(T* raw)
{
    return X11Reply<T>(raw, &free);
}

// An X connection of our own (never Qt's), with the atoms and properties the
// capture code reads.
class X11Connection {
public:
    // Throws PlatformError when no X display can be reached (user-declined in a
    // Wayland session without X11).
    X11Connection();
    ~X11Connection();

    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const { return m_connection; }
    xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen->root; }

    xcb_atom_t atom(const char* name);
    std::string atomName(xcb_atom_t atom);
    // The raw bytes of a property of any type; empty when it is missing.
    std::vector<uint8_t> property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type = XCB_ATOM_ANY);
    std::vector<uint32_t> cardinals(xcb_window_t window, const char* property, xcb_atom_t type);
    std::optional<std::string> text(xcb_window_t window, const char* property, xcb_atom_t type);

    static const QString errorDomain;

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    std::map<std::string, xcb_atom_t> m_atoms;
};

// True when the session is Wayland without an X server to capture.
bool waylandWithoutX11();
