/*
 * Plays cameras in memory. Opening a device creates a handle that the stream and the system's list
 * share, so a test can still inspect a stream after the code under test destroyed it. Failures are
 * scripted per device ID and copied into the handle at opening, so later scripting leaves open
 * streams as they are. A delivered frame goes from the handle to the preview and then to the
 * handler that start() stored. Each handle guards its state with its own mutex, apart from the
 * system's.
 */
#include "fakes/FakeCameraSystem.h"

#include "platform/yuv/NV12CameraPreview.h"

// Keeps its whole state in the handle, so every call made here shows up there.
class FakeCameraStream final : public CameraStream {
public:
    explicit FakeCameraStream(std::shared_ptr<FakeCameraHandle> handle)
        : m_handle(std::move(handle))
    {
    }

    // Ends the stream without counting a stop, so a test can tell an explicit stop() from mere
    // destruction.
    ~FakeCameraStream() override
    {
        std::lock_guard lock(m_handle->m_mutex);
        m_handle->m_running = false;
        m_handle->m_handler = nullptr;
        m_handle->m_destroyed = true;
    }

    bool configure(const CameraFormat& format, MediaTime frameDuration) override
    {
        std::lock_guard lock(m_handle->m_mutex);
        // Counts refused attempts too. A refusal leaves the format and duration accepted before in
        // place.
        ++m_handle->m_configureCount;
        if (!m_handle->m_configureSucceeds)
            return false;
        m_handle->m_format = format;
        m_handle->m_duration = frameDuration;
        return true;
    }

    void start(FrameHandler handler) override
    {
        std::lock_guard lock(m_handle->m_mutex);
        // A second start while running is not counted and keeps the first handler.
        if (m_handle->m_running)
            return;
        // Counted before the scripted error is thrown, so failed starts show in startCount() while
        // the stream stays stopped.
        ++m_handle->m_startCount;
        if (m_handle->m_startError)
            throw *m_handle->m_startError;
        m_handle->m_running = true;
        m_handle->m_handler = std::move(handler);
    }

    void stop() override
    {
        std::lock_guard lock(m_handle->m_mutex);
        if (!m_handle->m_running)
            return;
        ++m_handle->m_stopCount;
        m_handle->m_running = false;
        m_handle->m_handler = nullptr;
    }

    bool isRunning() const override
    {
        std::lock_guard lock(m_handle->m_mutex);
        // After unplug() this is false although the handle's running() stays true until stop() or
        // destruction.
        return m_handle->m_running && !m_handle->m_gone;
    }

    bool isGone() const override
    {
        std::lock_guard lock(m_handle->m_mutex);
        return m_handle->m_gone;
    }

    std::shared_ptr<const MediaClock> clock() const override { return HostClock::shared(); }
    std::shared_ptr<CameraPreview> preview() const override { return m_handle->m_preview; }

private:
    std::shared_ptr<FakeCameraHandle> m_handle;
};

void FakeCameraHandle::deliver(CameraFrame frame)
{
    CameraStream::FrameHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || m_gone)
            return;
        // Copied so that the handler runs without the lock: it may then call stop() or
        // isRunning(), which take the same mutex. A stop() from another thread can therefore
        // return while a last call is still under way.
        handler = m_handler;
    }
    // The cast relies on open(), which gives each handle an NV12CameraPreview. A frame without an
    // image skips the preview but still reaches the handler.
    if (frame.image)
        static_cast<NV12CameraPreview&>(*m_preview).present(frame.image);
    handler(std::move(frame));
}

void FakeCameraHandle::unplug()
{
    // Nobody is notified; the code under test finds out by asking isGone() or isRunning().
    std::lock_guard lock(m_mutex);
    m_gone = true;
}

int FakeCameraHandle::configureCount() const
{
    std::lock_guard lock(m_mutex);
    return m_configureCount;
}
std::optional<CameraFormat> FakeCameraHandle::configuredFormat() const
{
    // Empty until a configuration has been accepted.
    std::lock_guard lock(m_mutex);
    return m_format;
}
MediaTime FakeCameraHandle::configuredDuration() const
{
    std::lock_guard lock(m_mutex);
    return m_duration;
}
int FakeCameraHandle::startCount() const
{
    std::lock_guard lock(m_mutex);
    return m_startCount;
}
int FakeCameraHandle::stopCount() const
{
    std::lock_guard lock(m_mutex);
    return m_stopCount;
}
bool FakeCameraHandle::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}
bool FakeCameraHandle::destroyed() const
{
    std::lock_guard lock(m_mutex);
    return m_destroyed;
}

std::vector<CameraDeviceInfo> FakeCameraSystem::devices()
{
    std::lock_guard lock(m_mutex);
    return m_devices;
}

std::unique_ptr<CameraStream> FakeCameraSystem::open(const CameraDeviceInfo& device)
{
    std::lock_guard lock(m_mutex);
    // Counts failed opens as well, though these add no handle to opened(). The device need not be
    // in the list given to setDevices().
    ++m_openCount;
    if (auto error = m_openErrors.find(device.uniqueID); error != m_openErrors.end())
        throw error->second;
    auto handle = std::make_shared<FakeCameraHandle>();
    handle->m_preview = std::make_shared<NV12CameraPreview>();
    // An unknown ID gets a false entry here, which means its configuration is accepted.
    handle->m_configureSucceeds = !m_refusesConfiguration[device.uniqueID];
    if (auto error = m_startErrors.find(device.uniqueID); error != m_startErrors.end())
        handle->m_startError = error->second;
    m_opened[device.uniqueID].push_back(handle);
    return std::make_unique<FakeCameraStream>(handle);
}

void FakeCameraSystem::setDevices(std::vector<CameraDeviceInfo> devices)
{
    std::lock_guard lock(m_mutex);
    m_devices = std::move(devices);
}

void FakeCameraSystem::failOpen(const QString& uniqueID, CameraDeviceError error)
{
    std::lock_guard lock(m_mutex);
    m_openErrors.insert_or_assign(uniqueID, std::move(error));
}

void FakeCameraSystem::refuseConfiguration(const QString& uniqueID)
{
    std::lock_guard lock(m_mutex);
    m_refusesConfiguration[uniqueID] = true;
}

void FakeCameraSystem::failStart(const QString& uniqueID, CameraDeviceError error)
{
    std::lock_guard lock(m_mutex);
    m_startErrors.insert_or_assign(uniqueID, std::move(error));
}

void FakeCameraSystem::clearFailures(const QString& uniqueID)
{
    std::lock_guard lock(m_mutex);
    m_openErrors.erase(uniqueID);
    m_startErrors.erase(uniqueID);
    m_refusesConfiguration.erase(uniqueID);
}

std::vector<std::shared_ptr<FakeCameraHandle>> FakeCameraSystem::opened(const QString& uniqueID) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_opened.find(uniqueID);
    return found == m_opened.end() ? std::vector<std::shared_ptr<FakeCameraHandle>> {} : found->second;
}

std::shared_ptr<FakeCameraHandle> FakeCameraSystem::latest(const QString& uniqueID) const
{
    // Takes no lock itself, because opened() locks the same non-recursive mutex.
    auto handles = opened(uniqueID);
    return handles.empty() ? nullptr : handles.back();
}

int FakeCameraSystem::openCount() const
{
    std::lock_guard lock(m_mutex);
    return m_openCount;
}

CameraDeviceInfo FakeCameraSystem::camera(const QString& uniqueID, const QString& name, int width, int height, double fps)
{
    // Keeps three decimals of the rate: 30 fps gives 1000/30000 and 7.5 fps gives 1000/7500.
    const MediaTime duration { 1000, static_cast<int32_t>(fps * 1000) };
    return { uniqueID, name, { { CameraPixelFormats::yuyv, width, height, { { fps, duration } } } } };
}
