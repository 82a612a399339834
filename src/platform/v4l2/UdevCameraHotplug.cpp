/*
 * Listens to udev for video4linux devices and reports plugging and unplugging to one handler. A
 * socket notifier on the monitor's descriptor calls receive() from the event loop of the thread
 * that built the object. If udev setup fails, the object still exists but its handler is never
 * called.
 */
#include "platform/CameraHotplug.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>

namespace {

bool capturesVideo(udev_device* device)
{
    // udev's v4l_id writes the node's capabilities, e.g. ":capture:".
    const char* capabilities = udev_device_get_property_value(device, "ID_V4L_CAPABILITIES");
    return capabilities && std::strstr(capabilities, ":capture:");
}

class UdevCameraHotplug final : public CameraHotplug {
public:
    UdevCameraHotplug()
    {
        m_udev = udev_new();
        if (!m_udev)
            return;
        // The "udev" source delivers events after udev's rules have run, so properties such as
        // ID_V4L_CAPABILITIES are already set.
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (!m_monitor)
            return;
        if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "video4linux", nullptr) < 0
            || udev_monitor_enable_receiving(m_monitor) < 0) {
            udev_monitor_unref(m_monitor);
            m_monitor = nullptr;
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { receive(); });
    }

    ~UdevCameraHotplug() override
    {
        // The notifier goes first, as it watches a descriptor that belongs to the monitor.
        m_notifier.reset();
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
    }

    void setHandler(Handler handler) override { m_handler = std::move(handler); }

private:
    void receive()
    {
        udev_device* device = udev_monitor_receive_device(m_monitor);
        if (!device)
            return;
        // The action string belongs to the device, so it is compared before the unref.
        const char* action = udev_device_get_action(device);
        const bool plugged = action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0);
        const bool isCamera = capturesVideo(device);
        udev_device_unref(device);
        // Nodes that do not capture are reported too, with false.
        if (plugged && m_handler)
            m_handler(isCamera);
    }

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Handler m_handler;
};

}

std::unique_ptr<CameraHotplug> CameraHotplug::system()
{
    return std::make_unique<UdevCameraHotplug>();
}
