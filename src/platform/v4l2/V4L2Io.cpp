/*
 * Makes the real system calls behind the V4L2Io interface and finds the capture nodes through
 * libudev. ioctl and poll repeat a call that a signal interrupted, so callers need not handle
 * EINTR from them. The implementation has no fields, and one instance is shared by the whole
 * process.
 */
#include "platform/v4l2/V4L2Io.h"

#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

std::string property(udev_device* device, const char* key)
{
    // udev gives null for a property the device lacks, and a std::string must not be built from
    // null.
    const char* value = udev_device_get_property_value(device, key);
    return value ? value : "";
}

std::string byIdLinkName(udev_device* device)
{
    static constexpr std::string_view prefix = "/dev/v4l/by-id/";
    for (udev_list_entry* entry = udev_device_get_devlinks_list_entry(device); entry;
         entry = udev_list_entry_get_next(entry)) {
        // A node can have several links, by-path ones among them. For
        // /dev/v4l/by-id/usb-Cam-index0 the result is usb-Cam-index0; the first match is taken.
        const std::string_view link = udev_list_entry_get_name(entry);
        if (link.starts_with(prefix))
            return std::string(link.substr(prefix.size()));
    }
    return {};
}

class SystemV4L2Io final : public V4L2Io {
public:
    std::vector<Node> captureNodes() override
    {
        std::vector<Node> nodes;
        udev* context = udev_new();
        if (!context)
            return nodes;
        udev_enumerate* enumerate = udev_enumerate_new(context);
        udev_enumerate_add_match_subsystem(enumerate, "video4linux");
        udev_enumerate_scan_devices(enumerate);
        for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumerate); entry;
             entry = udev_list_entry_get_next(entry)) {
            udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
            // Null when the device has gone since the enumeration; the others are still listed.
            if (!device)
                continue;
            const char* devnode = udev_device_get_devnode(device);
            // Metadata and output nodes of the same camera lack ":capture:".
            if (devnode && property(device, "ID_V4L_CAPABILITIES").find(":capture:") != std::string::npos)
                nodes.push_back({ devnode, minor(udev_device_get_devnum(device)), byIdLinkName(device),
                                  property(device, "ID_PATH"), property(device, "ID_V4L_PRODUCT") });
            udev_device_unref(device);
        }
        udev_enumerate_unref(enumerate);
        udev_unref(context);
        // Sorted by number, minor 2 comes before minor 10, which an order by path text would
        // reverse.
        std::stable_sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.minor < b.minor; });
        return nodes;
    }

    int open(const std::string& devnode) override { return ::open(devnode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
    int close(int fd) override { return ::close(fd); }

    int ioctl(int fd, unsigned long request, void* argument) override
    {
        int result;
        do {
            result = ::ioctl(fd, request, argument);
        } while (result == -1 && errno == EINTR);
        return result;
    }

    int poll(int fd, int timeoutMilliseconds) override
    {
        pollfd entry { fd, POLLIN, 0 };
        int result;
        do {
            // After a signal the wait starts anew with the full time-out, so the whole call can
            // last longer than timeoutMilliseconds.
            result = ::poll(&entry, 1, timeoutMilliseconds);
        } while (result == -1 && errno == EINTR);
        // poll() returns how many descriptors are ready, here 1, while callers want the events.
        // These can include POLLERR or POLLHUP, which are reported without being asked for.
        return result > 0 ? entry.revents : result;
    }

    void* mmap(size_t length, int fd, off_t offset) override
    {
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    }

    int munmap(void* address, size_t length) override { return ::munmap(address, length); }
};

}

std::shared_ptr<V4L2Io> V4L2Io::system()
{
    static const auto io = std::make_shared<SystemV4L2Io>();
    return io;
}
