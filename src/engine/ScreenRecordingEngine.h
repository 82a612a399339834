#pragma once

#include "core/RecordingEngine.h"
#include "engine/CameraCapture.h"
#include "engine/CameraRecording.h"
#include "engine/ControlSerializer.h"
#include "engine/EnginePlatform.h"
#include "engine/RecordingSession.h"
#include "engine/ScreenFrameCounts.h"
#include "platform/ShareableContent.h"
#include "platform/threading/Guarded.h"

#include <QFuture>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class AudioPipeline;
class VideoSink;

// The one RecordingEngine of the app. The control operations (camera sessions,
// monitoring, start and stop of a recording) run one at a time on the control
// serializer's thread; the plain fields below are touched only there. Listing
// operations and previewSession() run on the caller's thread.
class ScreenRecordingEngine final : public RecordingEngine {
public:
    explicit ScreenRecordingEngine(EnginePlatform platform = EnginePlatform::system());
    // Waits for the queued control operations, then ends the engine's threads.
    ~ScreenRecordingEngine() override;

    QCoro::Task<QList<CaptureTarget>> availableTargets() override;
    QCoro::Task<QList<CameraDevice>> availableCameras() override;
    QCoro::Task<QList<MicrophoneDevice>> availableMicrophones() override;
    std::shared_ptr<CameraPreview> previewSession(const QString& deviceID) override;

    QCoro::Task<void> setCameras(QStringList deviceIDs) override;
    QCoro::Task<void> startMonitoring(std::optional<QString> microphoneID) override;
    // Never fails towards the caller.
    QCoro::Task<void> stopMonitoring() override;
    QCoro::Task<FilePath> startRecording(RecordingConfig config) override;
    QCoro::Task<RecordingOutput> stopRecording() override;

    void setOnLevels(LevelsCallback callback) override;
    void setOnMixedAudio(MixedAudioCallback callback) override;
    void setOnCamerasChanged(CamerasChangedCallback callback) override;
    void setOnSoundServerBack(SoundServerBackCallback callback) override;
    void setOnTargetsChanged(TargetsChangedCallback callback) override;
    void setOnSourceNotice(SourceNoticeCallback callback) override;
    void setOnRecordingProblems(RecordingProblemsCallback callback) override;
    void setDesktopDialogParent(QString handle) override;
    void setOnDesktopDialog(DesktopDialogCallback callback) override;
    void closeDesktopDialog() override;

    // Removes, on a thread of Qt's pool so that a slow disk holds no one, what
    // killed finishes left in the recordings in directory
    // (RecordingFiles::removeAbandonedMovieFiles); the app does it at its start.
    QFuture<void> removeAbandonedMovieFiles(const FilePath& directory) const;

    // The screen frame counts of the last recording, as its stop found them
    // (set before the stop returns or throws); none before the first stop.
    std::optional<ScreenFrameCounts> lastScreenFrameCounts() const;

    // A display's title in the three languages; index counts from 0.
    static VKText displayTitle(int index, const std::optional<QString>& name, int width, int height);
    // The target of a screen or window that the desktop chooses (0: its dialog).
    static QString desktopChoiceTargetID(uint32_t choiceID);
    // By application name, then title, as people sort names.
    static bool windowPrecedes(const ShareableWindow& a, const ShareableWindow& b);

private:
    struct Callbacks {
        LevelsCallback onLevels;
        MixedAudioCallback onMixedAudio;
        CamerasChangedCallback onCamerasChanged;
        SoundServerBackCallback onSoundServerBack;
        TargetsChangedCallback onTargetsChanged;
        SourceNoticeCallback onSourceNotice;
        RecordingProblemsCallback onRecordingProblems;
    };

    // A copy taken under the callbacks lock; call what it holds without the lock.
    Callbacks callbacks() const;
    void cameraDevicesChanged(bool isCamera);
    void soundServerBack();

    // Permission checks; they ask where the desktop can ask, and fail with the
    // permission's CaptureError.
    void checkScreenRecordingAccess();
    void ensureCameraPermission();
    void ensureMicrophonePermission();
    // Keeps the running audio pipeline for the same microphone, else builds one.
    void ensureAudioPipeline(const std::optional<QString>& microphoneID);
    // Audio that stops by itself is noted in the recording and captured again,
    // with a few tries further and further apart.
    void watchAudioLosses(const std::shared_ptr<AudioPipeline>& pipeline);
    void audioLost(const std::weak_ptr<AudioPipeline>& lost, StreamOutputType part, int64_t position);
    void restoreAudio(const std::weak_ptr<AudioPipeline>& lost, size_t attempt);

    // Control operations, run on the control thread only.
    void setCamerasInternal(const QStringList& deviceIDs);
    void startMonitoringInternal(const std::optional<QString>& microphoneID);
    void stopMonitoringInternal();
    FilePath startRecordingInternal(const RecordingConfig& config);
    RecordingOutput stopRecordingInternal();
    // The end of a stop once the folder is sure to stay: the screen movie, the
    // audio files' verdict and the output. Throws a CaptureError; problems
    // then holds all that went wrong up to the throw.
    RecordingOutput finishRecording(RecordingSession& session, int64_t stopPos, std::vector<RecordingProblem>& problems,
                                    const QStringList& cameraWarnings, const QList<FilePath>& cameraMovies);
    // The recording's screen frames so far, from its stream and its movie.
    ScreenFrameCounts screenFrameCounts(const RecordingSession& session) const;
    // Releases the recording from the engine at the end of a stop, keeping its
    // screen frame counts.
    void finishSession();
    // While the recording runs, a line every progressLogInterval of how far it
    // got, so that a killed recording's log shows it.
    void scheduleProgressLine(const std::weak_ptr<RecordingSession>& session);
    void logProgress(const RecordingSession& session);

    // Keeps exactly one running capture per requested camera; control thread only.
    void updateCameraCaptures(const QStringList& deviceIDs);
    // A copy of the running captures, taken under their lock.
    std::map<QString, std::shared_ptr<CameraCapture>> cameraCaptures() const;

    EnginePlatform m_platform;

    // The audio-only capture and its mixer; monitoringRequested keeps it past the
    // end of a recording.
    std::shared_ptr<AudioPipeline> m_pipeline;
    bool m_monitoringRequested = false;
    // A try to capture lost audio again is waiting.
    bool m_audioRestoreScheduled = false;
    // The engine is being destroyed: nothing more is scheduled.
    bool m_shuttingDown = false;
    // The recording in progress, from a successful start to the end of its stop.
    RecordingSessionRef m_session;
    // Its screen stream and the receiver of its frames; the stream goes first.
    std::shared_ptr<VideoSink> m_videoSink;
    std::unique_ptr<CaptureStream> m_videoStream;

    Guarded<Callbacks> m_callbacks;
    Guarded<std::optional<ScreenFrameCounts>> m_lastScreenFrameCounts;

    // The running camera captures by unique ID; also read by previewSession().
    Guarded<std::map<QString, std::shared_ptr<CameraCapture>>> m_cameraCaptures;

    struct CameraRecordingPair {
        std::shared_ptr<CameraCapture> capture;
        CameraRecordingRef recording;
    };
    // The camera files of the recording in progress, in the start's order.
    std::vector<CameraRecordingPair> m_cameraRecordings;
    struct FinishedCameras {
        QList<FilePath> movies;
        // One line per camera whose file failed; a file never started is removed.
        QStringList warnings;
        // The recordings whose camera was unplugged while they ran.
        std::vector<CameraRecordingRef> unplugged;
        // The completed movies whose regular copy failed.
        std::vector<CameraRecordingRef> keptFragmented;
    };
    // Detaches each camera's recording from its capture and finishes it.
    FinishedCameras finishCameraRecordings(const std::vector<CameraRecordingPair>& cameras);

    // Destroyed first (in the destructor), so that no operation outlives the
    // fields it works on.
    std::unique_ptr<ControlSerializer> m_control;
};
