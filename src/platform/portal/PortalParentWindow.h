#pragma once

#include <QString>

#include <memory>

class QWindow;
class WaylandExportedToplevel;

// How the desktop's portal dialogs name the window they belong to, so that the
// desktop keeps them above it: "wayland:<handle>" from the compositor's
// xdg-foreign exporter, or "x11:<XID in hex>"; empty where neither is known.
// A Wayland handle is valid only while this object lives. GUI thread only.
class PortalParentWindow {
public:
    // The window must be shown (on Wayland: mapped as a top-level).
    explicit PortalParentWindow(QWindow& window);
    ~PortalParentWindow();

    PortalParentWindow(const PortalParentWindow&) = delete;
    PortalParentWindow& operator=(const PortalParentWindow&) = delete;

    const QString& handle() const { return m_handle; }

private:
    std::unique_ptr<WaylandExportedToplevel> m_exported;
    QString m_handle;
};
