/*
 * Lists the displays, windows and applications of an X server and finds readable names for its
 * monitors. monitors() feeds both queryX11Content() and x11ScreenNames(), so the display IDs of
 * the two agree. Windows come from the window manager's stacking list or, without one, from the
 * root's children, and are then asked about one by one. These are separate round trips and a
 * window can vanish between them, so a missing reply skips the window or falls back to a default.
 */
#include "platform/x11/X11ShareableContent.h"

#include "platform/x11/X11Connection.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace {
struct Monitor {
    // The first output's ID, else the monitor's name atom, else the root window.
    uint32_t displayID;
    std::optional<xcb_randr_output_t> output;
    xcb_atom_t name;
    ContentRect frame;
};

std::vector<Monitor> monitors(X11Connection& x)
{
    std::vector<Monitor> found;
    auto version = x11Reply(xcb_randr_query_version_reply(x.get(), xcb_randr_query_version(x.get(), 1, 5), nullptr));
    // The monitor list came with RandR 1.5; with an older server nothing is found here and the
    // fallback below applies.
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
        auto list = x11Reply(xcb_randr_get_monitors_reply(x.get(), xcb_randr_get_monitors(x.get(), x.root(), 1), nullptr));
        if (list) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(list.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* info = it.data;
                Monitor monitor { info->name, std::nullopt, info->name, { double(info->x), double(info->y), double(info->width), double(info->height) } };
                if (xcb_randr_monitor_info_outputs_length(info) > 0) {
                    // A monitor may span several outputs; the first one stands for it, both as the
                    // ID and as the source of the name.
                    monitor.output = xcb_randr_monitor_info_outputs(info)[0];
                    monitor.displayID = *monitor.output;
                }
                found.push_back(monitor);
            }
        }
    }
    // Without a list the whole root window counts as one display, so the result is never empty.
    if (found.empty()) {
        const xcb_screen_t* screen = x.screen();
        found.push_back({ x.root(), std::nullopt, XCB_ATOM_NONE, { 0, 0, double(screen->width_in_pixels), double(screen->height_in_pixels) } });
    }
    return found;
}

std::vector<uint8_t> outputEdid(X11Connection& x, xcb_randr_output_t output)
{
    // The length counts four-byte units, so up to 1024 bytes are read, more than edidMonitorName()
    // looks at. A missing property comes back with format 0 and so yields nothing.
    auto property = x11Reply(xcb_randr_get_output_property_reply(
        x.get(), xcb_randr_get_output_property(x.get(), output, x.atom("EDID"), XCB_ATOM_ANY, 0, 256, 0, 0), nullptr));
    if (!property || property->format != 8)
        return {};
    const uint8_t* data = xcb_randr_get_output_property_data(property.get());
    return std::vector<uint8_t>(data, data + xcb_randr_get_output_property_data_length(property.get()));
}

QString latin1OrUtf8(const std::string& bytes, bool utf8)
{
    std::string trimmed = bytes;
    while (!trimmed.empty() && trimmed.back() == '\0')
        trimmed.pop_back();
    return utf8 ? QString::fromUtf8(trimmed.data(), qsizetype(trimmed.size()))
                : QString::fromLatin1(trimmed.data(), qsizetype(trimmed.size()));
}

// Stacking layers in the manner of other desktops: normal windows at 0.
int layerOf(X11Connection& x, xcb_window_t window, bool& isDesktop)
{
    isDesktop = false;
    const auto types = x.cardinals(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
    static const std::pair<const char*, int> layers[] = {
        { "_NET_WM_WINDOW_TYPE_NORMAL", 0 },
        { "_NET_WM_WINDOW_TYPE_DIALOG", 0 },
        { "_NET_WM_WINDOW_TYPE_DESKTOP", -2147483623 },
        { "_NET_WM_WINDOW_TYPE_DOCK", 20 },
        { "_NET_WM_WINDOW_TYPE_TOOLBAR", 3 },
        { "_NET_WM_WINDOW_TYPE_MENU", 24 },
        { "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", 101 },
        { "_NET_WM_WINDOW_TYPE_POPUP_MENU", 101 },
        { "_NET_WM_WINDOW_TYPE_UTILITY", 3 },
        { "_NET_WM_WINDOW_TYPE_SPLASH", 102 },
        { "_NET_WM_WINDOW_TYPE_TOOLTIP", 103 },
        { "_NET_WM_WINDOW_TYPE_NOTIFICATION", 104 },
        { "_NET_WM_WINDOW_TYPE_COMBO", 101 },
        { "_NET_WM_WINDOW_TYPE_DND", 500 },
    };
    // A window may name several types in order of preference, and the first one found in the table
    // decides: an unknown type followed by the dock type gives 20. Without a known type the layer
    // is 0.
    for (const uint32_t type : types) {
        for (const auto& [name, layer] : layers) {
            if (x.atom(name) == type) {
                isDesktop = std::string_view(name) == "_NET_WM_WINDOW_TYPE_DESKTOP";
                return layer;
            }
        }
    }
    return 0;
}
}

ShareableContent queryX11Content(X11Connection& x, bool excludeDesktopWindows, bool onScreenWindowsOnly)
{
    ShareableContent content;
    for (const Monitor& monitor : monitors(x))
        content.displays.push_back({ monitor.displayID, monitor.frame.width, monitor.frame.height, monitor.frame });

    // Bottom to top in both sources; listed front first.
    std::vector<xcb_window_t> candidates;
    const auto stacking = x.property(x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    const bool managed = !stacking.empty();
    if (managed) {
        // A window ID takes four bytes, so 12 bytes of property data give three windows.
        candidates.resize(stacking.size() / 4);
        std::memcpy(candidates.data(), stacking.data(), candidates.size() * 4);
    } else {
        auto tree = x11Reply(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
        if (!tree)
            throw PlatformError(X11Connection::errorDomain, 1, QStringLiteral("Could not list the windows"));
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        candidates.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    std::reverse(candidates.begin(), candidates.end());

    const auto currentDesktop = x.cardinals(x.root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL);
    const pid_t unknownPid = 0;
    std::set<std::pair<pid_t, QString>> applications;
    for (const xcb_window_t window : candidates) {
        auto attributes = x11Reply(
            xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr));
        auto geometry = x11Reply(xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), window), nullptr));
        if (!attributes || !geometry)
            continue; // gone meanwhile
        const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        // Only the raw tree needs this filter: it drops unmapped windows, those that bypass the
        // window manager, such as menus, and those that have no picture. A managed list keeps its
        // unmapped windows, which are marked as off screen below.
        if (!managed && (!viewable || attributes->override_redirect || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY))
            continue;
        auto origin = x11Reply(xcb_translate_coordinates_reply(
            x.get(), xcb_translate_coordinates(x.get(), window, x.root(), 0, 0), nullptr));

        bool isDesktop = false;
        ShareableWindow entry;
        entry.windowID = window;
        entry.windowLayer = layerOf(x, window, isDesktop);
        if (isDesktop && excludeDesktopWindows)
            continue;
        // Geometry is relative to the parent, often a window manager's frame, so the translated
        // position is preferred and the relative one is only a fallback.
        entry.frame = { origin ? double(origin->dst_x) : double(geometry->x), origin ? double(origin->dst_y) : double(geometry->y),
                        double(geometry->width), double(geometry->height) };

        if (auto name = x.text(window, "_NET_WM_NAME", x.atom("UTF8_STRING")))
            entry.title = latin1OrUtf8(*name, true);
        else if (auto legacy = x.text(window, "WM_NAME", XCB_ATOM_ANY))
            entry.title = latin1OrUtf8(*legacy, false);

        const auto pid = x.cardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        const auto windowClass = x.text(window, "WM_CLASS", XCB_ATOM_STRING);
        // Either hint is enough to record an owner; a missing process ID becomes 0.
        if (!pid.empty() || windowClass) {
            QString applicationName;
            if (windowClass) {
                // "instance\0class\0"
                const auto split = windowClass->find('\0');
                // Keeps the class part: "term", NUL, "Term", NUL gives "Term" once the trailing
                // NUL is trimmed. Without a NUL the whole text is used.
                applicationName = latin1OrUtf8(split == std::string::npos ? *windowClass : windowClass->substr(split + 1), true);
            }
            entry.owningApplication = ShareableApplication { pid.empty() ? unknownPid : pid_t(pid[0]), applicationName };
            // The set merges windows with the same process and class name. It is filled before the
            // on-screen test, so an application can be listed although none of its windows is.
            applications.emplace(entry.owningApplication->processID, applicationName);
        }

        bool hidden = false;
        for (const uint32_t state : x.cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM))
            hidden = hidden || state == x.atom("_NET_WM_STATE_HIDDEN");
        const auto desktop = x.cardinals(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
        // The value 0xFFFFFFFF means all desktops, and a property missing on either side counts as
        // a match. A window on desktop 2 while desktop 0 is current does not match.
        const bool onCurrentDesktop = desktop.empty() || currentDesktop.empty() || desktop[0] == 0xFFFFFFFFu
            || desktop[0] == currentDesktop[0];
        entry.onScreen = viewable && !hidden && onCurrentDesktop;
        if (onScreenWindowsOnly && !entry.onScreen)
            continue;
        content.windows.push_back(std::move(entry));
    }
    for (const auto& [pid, name] : applications)
        content.applications.push_back({ pid, name });
    return content;
}

// Short data is read as far as whole descriptors fit: 100 bytes give those at 54 and 72, and empty
// data gives no name.
std::optional<QString> edidMonitorName(const std::vector<uint8_t>& edid)
{
    // Four 18-byte descriptors from byte 54; a monitor name is tagged 0xFC.
    for (size_t at = 54; at + 18 <= std::min<size_t>(edid.size(), 126); at += 18) {
        if (edid[at] != 0 || edid[at + 1] != 0 || edid[at + 2] != 0 || edid[at + 3] != 0xFC)
            continue;
        std::string name;
        // The text takes the 13 bytes after a five-byte head, so bytes 59 to 71 for the descriptor
        // at 54, and ends early at a line feed or NUL. A blank name is passed over for the next
        // descriptor.
        for (size_t i = at + 5; i < at + 18 && edid[i] != 0x0A && edid[i] != 0; ++i)
            name.push_back(char(edid[i]));
        const QString trimmed = QString::fromLatin1(name.data(), qsizetype(name.size())).trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

// Each monitor gets the first name found: from its EDID, then from its output, then from its own
// atom. The whole-root fallback has none of these and gets no entry, so callers must expect
// missing keys.
std::map<uint32_t, QString> x11ScreenNames(X11Connection& x)
{
    std::map<uint32_t, QString> names;
    for (const Monitor& monitor : monitors(x)) {
        if (monitor.output) {
            if (auto name = edidMonitorName(outputEdid(x, *monitor.output))) {
                names[monitor.displayID] = *name;
                continue;
            }
            auto info = x11Reply(xcb_randr_get_output_info_reply(
                x.get(), xcb_randr_get_output_info(x.get(), *monitor.output, XCB_CURRENT_TIME), nullptr));
            if (info && xcb_randr_get_output_info_name_length(info.get()) > 0) {
                names[monitor.displayID] = QString::fromUtf8(
                    reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                    xcb_randr_get_output_info_name_length(info.get()));
                continue;
            }
        }
        if (monitor.name != XCB_ATOM_NONE)
            names[monitor.displayID] = QString::fromStdString(x.atomName(monitor.name));
    }
    return names;
}
