#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The system calls of the V4L2 camera code, one to one, so that tests can
// script a camera. Failures return -1 (MAP_FAILED for mmap) and set errno.
class V4L2Io {
public:
    // A video4linux node that captures video, as udev reports it.
    struct Node {
        std::string devnode; // "/dev/video0"
        unsigned minor = 0;
        std::string byIdName; // link name under /dev/v4l/by-id, or empty
        std::string idPath; // udev ID_PATH, or empty
        std::string product; // udev ID_V4L_PRODUCT, or empty
    };

    virtual ~V4L2Io() = default;

    // The capture nodes attached now, by minor number.
    virtual std::vector<Node> captureNodes() = 0;
    // Opened for reading and writing, non-blocking, closed on exec.
    virtual int open(const std::string& devnode) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    // Waits for a frame; the returned events, 0 on time-out, -1 on failure.
    virtual int poll(int fd, int timeoutMilliseconds) = 0;
    virtual void* mmap(size_t length, int fd, off_t offset) = 0;
    virtual int munmap(void* address, size_t length) = 0;

    // The real calls, with udev for the nodes.
    static std::shared_ptr<V4L2Io> system();
};
