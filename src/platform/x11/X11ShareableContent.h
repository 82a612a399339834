#pragma once

#include "platform/ShareableContent.h"

#include <cstdint>
#include <map>

class X11Connection;

// Displays from RandR monitors (the whole screen when RandR has none), windows
// from the window manager's client list, or the top-level windows when no window
// manager runs; windows front first. Throws PlatformError.
ShareableContent queryX11Content(X11Connection& x, bool excludeDesktopWindows, bool onScreenWindowsOnly);

// Monitor names by display ID: the EDID name, else the output's name.
std::map<uint32_t, QString> x11ScreenNames(X11Connection& x);

// The monitor name held in an EDID block, if it has one.
std::optional<QString> edidMonitorName(const std::vector<uint8_t>& edid);
