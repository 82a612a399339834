#pragma once

#include <QString>

struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_surface;
struct zxdg_exporter_v1;
struct zxdg_exported_v1;
struct zxdg_exporter_v2;
struct zxdg_exported_v2;

// A top-level surface exported through the compositor's xdg-foreign protocol
// (zxdg_exporter_v2, or v1 where the compositor offers only that, as mutter 43
// does; both give the same kind of handle), on an event queue of its own so
// that the toolkit's own dispatching is left alone. The handle stays valid
// while this object lives.
class WaylandExportedToplevel {
public:
    // Waits for the compositor's answer; handle() is empty when it offers no exporter.
    WaylandExportedToplevel(wl_display* display, wl_surface* toplevel);
    ~WaylandExportedToplevel();

    WaylandExportedToplevel(const WaylandExportedToplevel&) = delete;
    WaylandExportedToplevel& operator=(const WaylandExportedToplevel&) = delete;

    const QString& handle() const { return m_handle; }

    // The compositor's exporters, as its registry announces them.
    struct Exporters {
        zxdg_exporter_v1* v1 = nullptr;
        zxdg_exporter_v2* v2 = nullptr;
    };

private:
    wl_display* m_display;
    wl_event_queue* m_queue = nullptr;
    wl_display* m_wrapper = nullptr;
    wl_registry* m_registry = nullptr;
    Exporters m_exporters;
    zxdg_exported_v1* m_exportedV1 = nullptr;
    zxdg_exported_v2* m_exportedV2 = nullptr;
    QString m_handle;
};
