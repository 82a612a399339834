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
    QList<CameraDevice> answer = cameras;
    co_return answer;
}

QCoro::Task<QList<MicrophoneDevice>> FakeRecordingEngine::availableMicrophones()
{
    QList<MicrophoneDevice> answer = microphones;
    co_return answer;
}

void FakeRecordingEngine::setOnCamerasChanged(CamerasChangedCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_onCamerasChanged = std::move(callback);
    m_installs << QStringLiteral("onCamerasChanged");
}

void FakeRecordingEngine::setOnSoundServerBack(SoundServerBackCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_onSoundServerBack = std::move(callback);
    m_installs << QStringLiteral("onSoundServerBack");
}

QCoro::Task<void> FakeRecordingEngine::setCameras(QStringList deviceIDs)
{
    setCamerasCalls << deviceIDs;
    co_await enter(QStringLiteral("setCameras"));
}

std::shared_ptr<CameraPreview> FakeRecordingEngine::previewSession(const QString& deviceID)
{
    return previews.value(deviceID);
}

void FakeRecordingEngine::setOnLevels(LevelsCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_onLevels = std::move(callback);
    m_installs << QStringLiteral("onLevels");
}

void FakeRecordingEngine::setOnMixedAudio(MixedAudioCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_onMixedAudio = std::move(callback);
    m_installs << QStringLiteral("onMixedAudio");
}

QCoro::Task<void> FakeRecordingEngine::startMonitoring(std::optional<QString> microphoneID)
{
    startMonitoringCalls << microphoneID;
    co_await enter(QStringLiteral("startMonitoring"));
}

QCoro::Task<void> FakeRecordingEngine::stopMonitoring()
{
    co_await enter(QStringLiteral("stopMonitoring"));
}

QCoro::Task<FilePath> FakeRecordingEngine::startRecording(RecordingConfig config)
{
    startRecordingCalls << config;
    co_await enter(QStringLiteral("startRecording"));
    FilePath video = output.video;
    co_return video;
}

QCoro::Task<RecordingOutput> FakeRecordingEngine::stopRecording()
{
    co_await enter(QStringLiteral("stopRecording"));
    RecordingOutput answer = output;
    co_return answer;
}

void FakeRecordingEngine::emitLevels(ChannelLevel mic, ChannelLevel system)
{
    LevelsCallback callback;
    {
        std::lock_guard lock(m_mutex);
        callback = m_onLevels;
    }
    if (callback)
        callback(mic, system);
}

void FakeRecordingEngine::emitMixedAudio(AudioBufferPtr buffer, double time)
{
    MixedAudioCallback callback;
    {
        std::lock_guard lock(m_mutex);
        callback = m_onMixedAudio;
    }
    if (callback)
        callback(std::move(buffer), time);
}

void FakeRecordingEngine::emitCamerasChanged()
{
    CamerasChangedCallback callback;
    {
        std::lock_guard lock(m_mutex);
        callback = m_onCamerasChanged;
    }
    if (callback)
        callback();
}

void FakeRecordingEngine::emitSoundServerBack()
{
    SoundServerBackCallback callback;
    {
        std::lock_guard lock(m_mutex);
        callback = m_onSoundServerBack;
    }
    if (callback)
        callback();
}

int FakeRecordingEngine::callbackInstalls(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    return m_installs.count(name);
}
