/*
 * Connects the app with the engine's blocking operations and the platform's events. Recording,
 * monitoring and camera calls are coroutines that queue an operation on the control thread and
 * await its result. Events go the other way, to callbacks that are copied out of a guarded set
 * before they are called. The desktop dialog calls go straight to the capture service.
 */
#include "engine/ScreenRecordingEngine.h"

#include "engine/AudioPipeline.h"
#include "platform/logging/LogCategories.h"

#include <QCoroFuture>

ScreenRecordingEngine::ScreenRecordingEngine(EnginePlatform platform)
    : m_platform(std::move(platform))
    , m_control(std::make_unique<ControlSerializer>())
{
    // The handlers hold a bare this, so the destructor has to take them back. Either service may
    // be null.
    if (m_platform.cameraHotplug)
        m_platform.cameraHotplug->setHandler([this](bool isCamera) { cameraDevicesChanged(isCamera); });
    if (m_platform.capture)
        m_platform.capture->setSoundServerBackHandler([this] { soundServerBack(); });
}

ScreenRecordingEngine::~ScreenRecordingEngine()
{
    // The event sources are cut off first, so that later events no longer call into an engine
    // being taken apart.
    if (m_platform.cameraHotplug)
        m_platform.cameraHotplug->setHandler({});
    if (m_platform.capture)
        m_platform.capture->setSoundServerBackHandler({});
    // No loss of the audio may post work, and no try to bring it back may
    // schedule another, once the control thread is going.
    m_control
        ->run([this] {
            // Runs behind the operations queued earlier, on the thread they use. The wait below is
            // needed because the control thread is given up right after it.
            m_shuttingDown = true;
            if (m_pipeline)
                m_pipeline->setLossHandler({});
        })
        .waitForFinished();
    // Reset by hand, so that the control thread is given up while the members its operations use
    // still exist.
    m_control.reset();
}

ScreenRecordingEngine::Callbacks ScreenRecordingEngine::callbacks() const
{
    // Returns a copy, so that a callback runs without the lock and may itself set callbacks. One
    // replaced meanwhile can therefore still be called once.
    return m_callbacks.get();
}

void ScreenRecordingEngine::cameraDevicesChanged(bool isCamera)
{
    if (!isCamera)
        return;
    if (const auto onCamerasChanged = callbacks().onCamerasChanged)
        onCamerasChanged();
}

void ScreenRecordingEngine::soundServerBack()
{
    qCInfo(engineLog) << "The sound server answers again";
    if (const auto onSoundServerBack = callbacks().onSoundServerBack)
        onSoundServerBack();
}

void ScreenRecordingEngine::setOnLevels(LevelsCallback callback)
{
    // The old callback is released under the lock too: nobody can be copying it.
    m_callbacks.lock()->onLevels = std::move(callback);
}

void ScreenRecordingEngine::setOnMixedAudio(MixedAudioCallback callback)
{
    m_callbacks.lock()->onMixedAudio = std::move(callback);
}

void ScreenRecordingEngine::setOnCamerasChanged(CamerasChangedCallback callback)
{
    m_callbacks.lock()->onCamerasChanged = std::move(callback);
}

void ScreenRecordingEngine::setOnSoundServerBack(SoundServerBackCallback callback)
{
    m_callbacks.lock()->onSoundServerBack = std::move(callback);
}

void ScreenRecordingEngine::setOnTargetsChanged(TargetsChangedCallback callback)
{
    m_callbacks.lock()->onTargetsChanged = std::move(callback);
}

void ScreenRecordingEngine::setOnSourceNotice(SourceNoticeCallback callback)
{
    m_callbacks.lock()->onSourceNotice = std::move(callback);
}

void ScreenRecordingEngine::setOnRecordingProblems(RecordingProblemsCallback callback)
{
    m_callbacks.lock()->onRecordingProblems = std::move(callback);
}

void ScreenRecordingEngine::setDesktopDialogParent(QString handle)
{
    // Needs a capture service, as do the two dialog calls below; the constructor alone allows for
    // none.
    m_platform.capture->setDialogParent(std::move(handle));
}

void ScreenRecordingEngine::setOnDesktopDialog(DesktopDialogCallback callback)
{
    m_platform.capture->setOnDialog(std::move(callback));
}

void ScreenRecordingEngine::closeDesktopDialog()
{
    // Not sent through the control thread, where it would wait behind an operation still running.
    m_platform.capture->closeDialog();
}

// Coroutine parameters are taken by value and copied into the operation, which
// outlives the caller's frame if the caller goes away.

QCoro::Task<void> ScreenRecordingEngine::setCameras(QStringList deviceIDs)
{
    // Named, not a temporary inside co_await: GCC 12 destroys the captures of
    // such a temporary twice.
    auto operation = [this, deviceIDs] { setCamerasInternal(deviceIDs); };
    co_await m_control->run(std::move(operation));
}

QCoro::Task<void> ScreenRecordingEngine::startMonitoring(std::optional<QString> microphoneID)
{
    auto operation = [this, microphoneID] { startMonitoringInternal(microphoneID); };
    co_await m_control->run(std::move(operation));
}

QCoro::Task<void> ScreenRecordingEngine::stopMonitoring()
{
    try {
        // This temporary needs no name: it captures only a pointer, and destroying that twice does
        // nothing.
        co_await m_control->run([this] { stopMonitoringInternal(); });
    } catch (...) {
        qCWarning(engineLog).noquote() << "Stopping the monitoring failed:"
                                       << VKText::fromError(std::current_exception()).en;
    }
}

QCoro::Task<FilePath> ScreenRecordingEngine::startRecording(RecordingConfig config)
{
    auto operation = [this, config] { return startRecordingInternal(config); };
    // The start is carried out even if the caller drops the task, and then nobody receives the
    // folder's path.
    co_return co_await m_control->run(std::move(operation));
}

QCoro::Task<RecordingOutput> ScreenRecordingEngine::stopRecording()
{
    // Queued behind a start that is still running, so the stop finds it either finished or failed.
    co_return co_await m_control->run([this] { return stopRecordingInternal(); });
}
