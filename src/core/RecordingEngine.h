#pragma once

#include "core/Types.h"
#include "platform/AudioBuffer.h"
#include "platform/CameraPreview.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>

// Thrown by a stop that failed once the recording's folder existed: the
// engine's own failure, whose text this is, and the recording's files (some
// may be missing), so that the transcript can still be saved beside the movie.
class RecordingStopFailure final : public VKLocalizedError {
public:
    RecordingStopFailure(std::exception_ptr cause, RecordingOutput kept)
        : m_cause(cause)
        , m_text(VKText::fromError(cause))
        , m_kept(std::move(kept))
    {
    }

    VKText text() const override { return m_text; }
    const std::exception_ptr& cause() const { return m_cause; }
    const RecordingOutput& kept() const { return m_kept; }

private:
    std::exception_ptr m_cause;
    VKText m_text;
    RecordingOutput m_kept;
};

// The capture and recording engine as the model sees it. Failures are thrown
// (CaptureError; a stop that leaves a folder behind wraps its CaptureError in a
// RecordingStopFailure). The control operations run one at a time in call order.
class RecordingEngine {
public:
    using LevelsCallback = std::function<void(ChannelLevel mic, ChannelLevel system)>;
    // The limited stereo mix and the time of its first frame in seconds from time zero.
    using MixedAudioCallback = std::function<void(AudioBufferPtr buffer, double time)>;
    using CamerasChangedCallback = std::function<void()>;
    using SoundServerBackCallback = std::function<void()>;
    using TargetsChangedCallback = std::function<void()>;
    using SourceNoticeCallback = std::function<void(const VKText& notice)>;
    // What went wrong so far in the recording that runs, as one text, each time
    // that changes (a file that can no longer be written, a capture that
    // stopped); from any thread. The recordings started afterwards report to it.
    using RecordingProblemsCallback = std::function<void(VKText problemsSoFar)>;
    // True when a start opens the desktop's own dialog, false once it is answered or closed.
    using DesktopDialogCallback = std::function<void(bool open)>;

    virtual ~RecordingEngine() = default;

    // The listings ask the system off the calling thread: a slow X server, sound
    // server or camera driver must not hold the window.
    virtual QCoro::Task<QList<CaptureTarget>> availableTargets() = 0;
    virtual QCoro::Task<QList<CameraDevice>> availableCameras() = 0;
    virtual QCoro::Task<QList<MicrophoneDevice>> availableMicrophones() = 0;
    virtual void setOnCamerasChanged(CamerasChangedCallback callback) = 0;
    // Called on any thread when the sound server answers again after it had
    // stopped answering: the microphones may differ from the last listing.
    virtual void setOnSoundServerBack(SoundServerBackCallback callback) = 0;
    // The targets listed changed without a refresh: a start kept or forgot a
    // choice made in the desktop's dialog.
    virtual void setOnTargetsChanged(TargetsChangedCallback callback) = 0;
    // What a start tells about its source while it runs: a kept choice that
    // must be chosen again in the desktop's dialog, and why.
    virtual void setOnSourceNotice(SourceNoticeCallback callback) = 0;
    virtual QCoro::Task<void> setCameras(QStringList deviceIDs) = 0;
    // Safe from the GUI thread at any time.
    virtual std::shared_ptr<CameraPreview> previewSession(const QString& deviceID) = 0;
    virtual void setOnLevels(LevelsCallback callback) = 0;
    virtual void setOnMixedAudio(MixedAudioCallback callback) = 0;
    virtual void setOnRecordingProblems(RecordingProblemsCallback callback) = 0;
    virtual QCoro::Task<void> startMonitoring(std::optional<QString> microphoneID) = 0;
    virtual QCoro::Task<void> stopMonitoring() = 0;
    // Returns the screen movie's location, beside which the transcript is saved
    // while the recording runs.
    virtual QCoro::Task<FilePath> startRecording(RecordingConfig config) = 0;
    virtual QCoro::Task<RecordingOutput> stopRecording() = 0;

    // Where the desktop asks the user itself (the screen-cast portal's dialog):
    // the window its dialog is kept above, as the portal names it
    // ("wayland:<exported handle>", "x11:<XID in hex>"; empty for none), any
    // thread; the dialog's opening and end, told on any thread; and a close of
    // the open dialog, after which the start that waits on it fails as
    // cancelled, from any thread.
    virtual void setDesktopDialogParent(QString handle) = 0;
    virtual void setOnDesktopDialog(DesktopDialogCallback callback) = 0;
    virtual void closeDesktopDialog() = 0;
};
