/*
 * Obtains a handle by which another client can refer to a top-level surface. The constructor makes
 * two blocking round trips on its private queue: the first collects the exporters, the second
 * brings the handle, which a listener writes straight into the object. An early return leaves the
 * handle empty, and the destructor releases just what was created.
 */
#include "platform/wayland/WaylandExportedToplevel.h"

#include "xdg-foreign-unstable-v1-client-protocol.h"
#include "xdg-foreign-unstable-v2-client-protocol.h"

#include <wayland-client.h>

#include <cstring>

namespace {
const wl_registry_listener registryListener {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto& exporters = *static_cast<WaylandExportedToplevel::Exporters*>(data);
        // If the compositor announces both versions, both can end up bound, in whichever order
        // they arrive; the constructor then prefers v2.
        if (!exporters.v2 && std::strcmp(interface, zxdg_exporter_v2_interface.name) == 0)
            exporters.v2 = static_cast<zxdg_exporter_v2*>(wl_registry_bind(registry, name, &zxdg_exporter_v2_interface, 1));
        else if (!exporters.v1 && std::strcmp(interface, zxdg_exporter_v1_interface.name) == 0)
            exporters.v1 = static_cast<zxdg_exporter_v1*>(wl_registry_bind(registry, name, &zxdg_exporter_v1_interface, 1));
    },
    [](void*, wl_registry*, uint32_t) {},
};

void takeHandle(void* data, const char* handle)
{
    *static_cast<QString*>(data) = QString::fromUtf8(handle);
}

const zxdg_exported_v2_listener exportedV2Listener { [](void* data, zxdg_exported_v2*, const char* handle) {
    takeHandle(data, handle);
} };
const zxdg_exported_v1_listener exportedV1Listener { [](void* data, zxdg_exported_v1*, const char* handle) {
    takeHandle(data, handle);
} };
}

WaylandExportedToplevel::WaylandExportedToplevel(wl_display* display, wl_surface* toplevel)
    : m_display(display)
{
    if (!m_display || !toplevel)
        return;
    m_queue = wl_display_create_queue(m_display);
    m_wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(m_display));
    // Objects created through the wrapper start out on its queue. Moving the registry there after
    // creating it would leave a moment in which another thread could dispatch its events from the
    // default queue.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(m_wrapper), m_queue);
    m_registry = wl_display_get_registry(m_wrapper);
    wl_registry_add_listener(m_registry, &registryListener, &m_exporters);
    if (wl_display_roundtrip_queue(m_display, m_queue) < 0)
        return;
    if (m_exporters.v2) {
        m_exportedV2 = zxdg_exporter_v2_export_toplevel(m_exporters.v2, toplevel);
        zxdg_exported_v2_add_listener(m_exportedV2, &exportedV2Listener, &m_handle);
    } else if (m_exporters.v1) {
        m_exportedV1 = zxdg_exporter_v1_export(m_exporters.v1, toplevel);
        zxdg_exported_v1_add_listener(m_exportedV1, &exportedV1Listener, &m_handle);
    } else {
        return;
    }
    // The compositor answers the request with the handle at once.
    wl_display_roundtrip_queue(m_display, m_queue);
}

WaylandExportedToplevel::~WaylandExportedToplevel()
{
    // The order runs from the exported object back to the queue, which must outlive the proxies
    // attached to it.
    if (m_exportedV2)
        zxdg_exported_v2_destroy(m_exportedV2);
    if (m_exportedV1)
        zxdg_exported_v1_destroy(m_exportedV1);
    if (m_exporters.v2)
        zxdg_exporter_v2_destroy(m_exporters.v2);
    if (m_exporters.v1)
        zxdg_exporter_v1_destroy(m_exporters.v1);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_wrapper)
        wl_proxy_wrapper_destroy(m_wrapper);
    if (m_queue) {
        // The destroy requests above are only buffered; the flush sends them without waiting for
        // other traffic.
        wl_display_flush(m_display);
        wl_event_queue_destroy(m_queue);
    }
}
