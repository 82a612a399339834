#pragma once

#include "platform/CameraDevices.h"
#include "platform/v4l2/V4L2Io.h"

#include <memory>
#include <string>
#include <vector>

// Cameras on V4L2: the udev capture nodes, their formats, sizes and rates.
class V4L2CameraSystem final : public CameraSystem {
public:
    explicit V4L2CameraSystem(std::shared_ptr<V4L2Io> io);

    std::vector<CameraDeviceInfo> devices() override;
    std::unique_ptr<CameraStream> open(const CameraDeviceInfo& device) override;

private:
    struct Found {
        CameraDeviceInfo info;
        std::string devnode;
    };
    std::vector<Found> scan();

    std::shared_ptr<V4L2Io> m_io;
};
