/*
 * Builds the window's portal name once, in the constructor, by Qt platform: the hexadecimal window
 * id on xcb, an exported handle on Wayland, an empty string elsewhere.
 */
#include "platform/portal/PortalParentWindow.h"

#include "platform/wayland/WaylandExportedToplevel.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

PortalParentWindow::PortalParentWindow(QWindow& window)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        // Base 16 without a "0x": id 4194311 becomes "x11:400007".
        m_handle = QStringLiteral("x11:") + QString::number(window.winId(), 16);
        return;
    }
    if (!platform.startsWith(QLatin1String("wayland")))
        return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native)
        return;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", &window));
    m_exported = std::make_unique<WaylandExportedToplevel>(display, surface);
    // Without this test a failed export would give the bare prefix "wayland:" instead of an empty
    // name.
    if (!m_exported->handle().isEmpty())
        m_handle = QStringLiteral("wayland:") + m_exported->handle();
}

PortalParentWindow::~PortalParentWindow() = default;
