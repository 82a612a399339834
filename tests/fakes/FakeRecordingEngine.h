#pragma once

#include "core/RecordingEngine.h"
#include "fakes/FakeGate.h"

#include <QHash>

#include <atomic>
#include <mutex>

// A scripted engine. The async operations are named in calls() as
// "availableTargets", "setCameras", "startMonitoring", "stopMonitoring",
// "startRecording" and "stopRecording"; each can be held at a gate or made to
// fail (FakeScript). The callbacks can be fired from any thread.
class FakeRecordingEngine final : public RecordingEngine, public FakeScript {
public:
    // Answers.
    QList<CaptureTarget> targets;
    QList<CameraDevice> cameras;
    QList<MicrophoneDevice> microphones;
    RecordingOutput output;
    // What previewSession answers, by device ID (none for the others).
    QHash<QString, std::shared_ptr<CameraPreview>> previews;

    // Arguments received, in call order.
    QList<QStringList> setCamerasCalls;
    QList<std::optional<QString>> startMonitoringCalls;
    QList<RecordingConfig> startRecordingCalls;

    QCoro::Task<QList<CaptureTarget>> availableTargets() override;
    QCoro::Task<QList<CameraDevice>> availableCameras() override;
    QCoro::Task<QList<MicrophoneDevice>> availableMicrophones() override;
    void setOnCamerasChanged(CamerasChangedCallback callback) override;
    void setOnSoundServerBack(SoundServerBackCallback callback) override;
    void setOnTargetsChanged(TargetsChangedCallback callback) override;
    void setOnSourceNotice(SourceNoticeCallback callback) override;
    QCoro::Task<void> setCameras(QStringList deviceIDs) override;
    std::shared_ptr<CameraPreview> previewSession(const QString& deviceID) override;
    void setOnLevels(LevelsCallback callback) override;
    void setOnMixedAudio(MixedAudioCallback callback) override;
    void setOnRecordingProblems(RecordingProblemsCallback callback) override;
    QCoro::Task<void> startMonitoring(std::optional<QString> microphoneID) override;
    QCoro::Task<void> stopMonitoring() override;
    // Answers with output.video.
    QCoro::Task<FilePath> startRecording(RecordingConfig config) override;
    QCoro::Task<RecordingOutput> stopRecording() override;
    void setDesktopDialogParent(QString handle) override;
    void setOnDesktopDialog(DesktopDialogCallback callback) override;
    // Counted in desktopDialogCloses.
    void closeDesktopDialog() override;

    std::atomic<int> desktopDialogCloses = 0;
    QString desktopDialogParent() const;

    // Fire the installed callbacks (nothing when none is installed); any thread.
    void emitLevels(ChannelLevel mic, ChannelLevel system);
    void emitMixedAudio(AudioBufferPtr buffer, double time);
    void emitCamerasChanged();
    void emitSoundServerBack();
    void emitTargetsChanged();
    void emitSourceNotice(const VKText& notice);
    void emitRecordingProblems(const VKText& problemsSoFar);
    // Tells the installed dialog callback; any thread.
    void emitDesktopDialog(bool open);
    // How often each setOn... was called: "onLevels", "onMixedAudio", "onCamerasChanged",
    // "onSoundServerBack", "onTargetsChanged", "onSourceNotice", "onRecordingProblems", "onDesktopDialog".
    int callbackInstalls(const QString& name) const;

private:
    template <class Callback>
    void install(Callback FakeRecordingEngine::*slot, Callback callback, const char* name)
    {
        std::lock_guard lock(m_mutex);
        this->*slot = std::move(callback);
        m_installs << QLatin1String(name);
    }
    // Calls the callback in that member, copied under the lock, without the lock.
    template <class Callback, class... Args>
    void fire(Callback FakeRecordingEngine::*slot, Args&&... args)
    {
        Callback callback;
        {
            std::lock_guard lock(m_mutex);
            callback = this->*slot;
        }
        if (callback)
            callback(std::forward<Args>(args)...);
    }

    mutable std::mutex m_mutex;
    LevelsCallback m_onLevels;
    MixedAudioCallback m_onMixedAudio;
    CamerasChangedCallback m_onCamerasChanged;
    SoundServerBackCallback m_onSoundServerBack;
    TargetsChangedCallback m_onTargetsChanged;
    SourceNoticeCallback m_onSourceNotice;
    RecordingProblemsCallback m_onRecordingProblems;
    DesktopDialogCallback m_onDesktopDialog;
    QString m_desktopDialogParent;
    QStringList m_installs;
};
