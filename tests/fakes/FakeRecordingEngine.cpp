/*
 * Operations that go through enter() first store their arguments, if they have any, then wait or
 * throw as scripted, and read their answer from the public fields last. Callbacks travel the other
 * way: each setOn... method stores one through install(), and the matching emit... method calls it
 * through fire(). The mutex covers the callbacks, the install log and the dialog parent; the
 * answers and argument lists have no lock, so a test must not change them while another thread
 * uses them.
 */
#include "fakes/FakeRecordingEngine.h"

QCoro::Task<QList<CaptureTarget>> FakeRecordingEngine::availableTargets()
{
    co_await enter(QStringLiteral("availableTargets"));
    // A copy first: co_return moves from the lvalue it is given.
    QList<CaptureTarget> answer = targets;
    co_return answer;
}

QCoro::Task<QList<CameraDevice>> FakeRecordingEngine::availableCameras()
{
    // Does not pass through enter(), so this call is not logged, cannot be held or failed, and
    // finishes without suspending.
    QList<CameraDevice> answer = cameras;
    co_return answer;
}

QCoro::Task<QList<MicrophoneDevice>> FakeRecordingEngine::availableMicrophones()
{
    // Answers at once, like availableCameras().
    QList<MicrophoneDevice> answer = microphones;
    co_return answer;
}

void FakeRecordingEngine::setOnCamerasChanged(CamerasChangedCallback callback)
{
    // The name is the key callbackInstalls() counts by, so tests depend on its exact spelling.
    // Installing an empty callback removes the old one and still counts as an install.
    install(&FakeRecordingEngine::m_onCamerasChanged, std::move(callback), "onCamerasChanged");
}

void FakeRecordingEngine::setOnSoundServerBack(SoundServerBackCallback callback)
{
    install(&FakeRecordingEngine::m_onSoundServerBack, std::move(callback), "onSoundServerBack");
}

void FakeRecordingEngine::setOnTargetsChanged(TargetsChangedCallback callback)
{
    install(&FakeRecordingEngine::m_onTargetsChanged, std::move(callback), "onTargetsChanged");
}

void FakeRecordingEngine::setOnSourceNotice(SourceNoticeCallback callback)
{
    install(&FakeRecordingEngine::m_onSourceNotice, std::move(callback), "onSourceNotice");
}

QCoro::Task<void> FakeRecordingEngine::setCameras(QStringList deviceIDs)
{
    // Stored before enter() can suspend, so a test can check the IDs while the call is still held
    // at its gate.
    setCamerasCalls << deviceIDs;
    co_await enter(QStringLiteral("setCameras"));
}

std::shared_ptr<CameraPreview> FakeRecordingEngine::previewSession(const QString& deviceID)
{
    return previews.value(deviceID);
}

void FakeRecordingEngine::setOnLevels(LevelsCallback callback)
{
    install(&FakeRecordingEngine::m_onLevels, std::move(callback), "onLevels");
}

void FakeRecordingEngine::setOnMixedAudio(MixedAudioCallback callback)
{
    install(&FakeRecordingEngine::m_onMixedAudio, std::move(callback), "onMixedAudio");
}

void FakeRecordingEngine::setOnRecordingProblems(RecordingProblemsCallback callback)
{
    install(&FakeRecordingEngine::m_onRecordingProblems, std::move(callback), "onRecordingProblems");
}

QCoro::Task<void> FakeRecordingEngine::startMonitoring(std::optional<QString> microphoneID)
{
    // An empty optional is stored too, so the list has one entry per call, with or without a
    // microphone.
    startMonitoringCalls << microphoneID;
    co_await enter(QStringLiteral("startMonitoring"));
}

QCoro::Task<void> FakeRecordingEngine::stopMonitoring()
{
    co_await enter(QStringLiteral("stopMonitoring"));
}

QCoro::Task<FilePath> FakeRecordingEngine::startRecording(RecordingConfig config)
{
    // Stored even when the scripted failure then makes the call throw.
    startRecordingCalls << config;
    co_await enter(QStringLiteral("startRecording"));
    // Read after the wait, so a test may still set the path while the call is held. The local copy
    // keeps output intact for stopRecording().
    FilePath video = output.video;
    co_return video;
}

QCoro::Task<RecordingOutput> FakeRecordingEngine::stopRecording()
{
    co_await enter(QStringLiteral("stopRecording"));
    // Copied so that the scripted output survives and a second stop gives the same answer.
    RecordingOutput answer = output;
    co_return answer;
}

void FakeRecordingEngine::emitLevels(ChannelLevel mic, ChannelLevel system)
{
    // The callback runs on the calling thread with the mutex free, so it may install callbacks
    // itself without a deadlock. One replaced at that very moment can still run once more, because
    // fire() works on its copy.
    fire(&FakeRecordingEngine::m_onLevels, mic, system);
}

void FakeRecordingEngine::emitMixedAudio(AudioBufferPtr buffer, double time)
{
    fire(&FakeRecordingEngine::m_onMixedAudio, std::move(buffer), time);
}

void FakeRecordingEngine::emitCamerasChanged()
{
    fire(&FakeRecordingEngine::m_onCamerasChanged);
}

void FakeRecordingEngine::emitTargetsChanged()
{
    fire(&FakeRecordingEngine::m_onTargetsChanged);
}

void FakeRecordingEngine::emitSourceNotice(const VKText& notice)
{
    fire(&FakeRecordingEngine::m_onSourceNotice, notice);
}

void FakeRecordingEngine::emitSoundServerBack()
{
    fire(&FakeRecordingEngine::m_onSoundServerBack);
}

int FakeRecordingEngine::callbackInstalls(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    // Counts calls, not callbacks in place: installing, clearing and installing again gives 3.
    return m_installs.count(name);
}

void FakeRecordingEngine::emitRecordingProblems(const VKText& problemsSoFar)
{
    fire(&FakeRecordingEngine::m_onRecordingProblems, problemsSoFar);
}

void FakeRecordingEngine::emitDesktopDialog(bool open)
{
    fire(&FakeRecordingEngine::m_onDesktopDialog, open);
}

void FakeRecordingEngine::setDesktopDialogParent(QString handle)
{
    std::lock_guard lock(m_mutex);
    m_desktopDialogParent = std::move(handle);
}

QString FakeRecordingEngine::desktopDialogParent() const
{
    std::lock_guard lock(m_mutex);
    return m_desktopDialogParent;
}

void FakeRecordingEngine::setOnDesktopDialog(DesktopDialogCallback callback)
{
    install(&FakeRecordingEngine::m_onDesktopDialog, std::move(callback), "onDesktopDialog");
}

void FakeRecordingEngine::closeDesktopDialog()
{
    // Only counts the request. The dialog callback is not fired, so a test that wants the dialog
    // reported as closed calls emitDesktopDialog(false) itself.
    ++desktopDialogCloses;
}
