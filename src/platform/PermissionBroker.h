#pragma once

#include <memory>

// The user's permissions for capturing the screen, the microphone and cameras.
class PermissionBroker {
public:
    enum class MediaType { video,
                           audio };
    enum class Status { notDetermined,
                        restricted,
                        denied,
                        authorized };

    virtual ~PermissionBroker() = default;

    virtual bool preflightScreenCaptureAccess() = 0;
    // Asks for access where the desktop has a prompt; the answer is not final.
    virtual void requestScreenCaptureAccess() = 0;
    virtual Status authorizationStatus(MediaType type) = 0;
    // Blocks until the user answered; true when granted.
    virtual bool requestAccess(MediaType type) = 0;

    static std::shared_ptr<PermissionBroker> systemDefault();
};
