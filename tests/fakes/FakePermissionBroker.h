#pragma once

#include "platform/PermissionBroker.h"

#include <atomic>
#include <functional>
#include <mutex>

// Permissions as a test sets them; counts the prompts shown.
class FakePermissionBroker final : public PermissionBroker {
public:
    std::atomic<bool> screenAccess = true;
    std::atomic<int> screenRequests = 0;
    // Runs in each screen access check, on the checking thread.
    std::function<void()> onScreenCheck;

    // Status and the answer a prompt gives (which then becomes the status).
    void set(MediaType type, Status status, bool grantsWhenAsked = false);
    int prompts(MediaType type) const;

    bool preflightScreenCaptureAccess() override
    {
        if (onScreenCheck)
            onScreenCheck();
        return screenAccess;
    }
    void requestScreenCaptureAccess() override { ++screenRequests; }
    Status authorizationStatus(MediaType type) override;
    bool requestAccess(MediaType type) override;

private:
    struct Entry {
        Status status = Status::authorized;
        bool grants = false;
        int prompts = 0;
    };
    Entry& entry(MediaType type) { return type == MediaType::video ? m_video : m_audio; }

    mutable std::mutex m_mutex;
    Entry m_video;
    Entry m_audio;
};
