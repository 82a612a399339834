/*
 * One mutex guards both entries, so a test may change a permission while another thread asks for
 * it.
 */
#include "fakes/FakePermissionBroker.h"

void FakePermissionBroker::set(MediaType type, Status status, bool grantsWhenAsked)
{
    std::lock_guard lock(m_mutex);
    auto& e = entry(type);
    // The prompt count is kept, so a test can change the answer midway and still read the total.
    e.status = status;
    e.grants = grantsWhenAsked;
}

int FakePermissionBroker::prompts(MediaType type) const
{
    std::lock_guard lock(m_mutex);
    // entry() is not const, so the choice is repeated here.
    return type == MediaType::video ? m_video.prompts : m_audio.prompts;
}

PermissionBroker::Status FakePermissionBroker::authorizationStatus(MediaType type)
{
    std::lock_guard lock(m_mutex);
    return entry(type).status;
}

bool FakePermissionBroker::requestAccess(MediaType type)
{
    std::lock_guard lock(m_mutex);
    auto& e = entry(type);
    ++e.prompts;
    e.status = e.grants ? Status::authorized : Status::denied;
    return e.grants;
}
