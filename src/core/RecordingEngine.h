#pragma once

#include "core/Types.h"
#include "platform/AudioBuffer.h"
#include "platform/CameraPreview.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// The capture and recording engine as the model sees it. Failures are thrown
// (CaptureError). The control operations run one at a time in call order.
class RecordingEngine {
public:
    using LevelsCallback = std::function<void(ChannelLevel mic, ChannelLevel system)>;
    // The limited stereo mix and the time of its first frame in seconds from time zero.
    using MixedAudioCallback = std::function<void(AudioBufferPtr buffer, double time)>;
    using CamerasChangedCallback = std::function<void()>;

    virtual ~RecordingEngine() = default;

    virtual QCoro::Task<QList<CaptureTarget>> availableTargets() = 0;
    virtual QList<CameraDevice> availableCameras() = 0;
    virtual QList<MicrophoneDevice> availableMicrophones() = 0;
    virtual void setOnCamerasChanged(CamerasChangedCallback callback) = 0;
    virtual QCoro::Task<void> setCameras(QStringList deviceIDs) = 0;
    // Safe from the GUI thread at any time.
    virtual std::shared_ptr<CameraPreview> previewSession(const QString& deviceID) = 0;
    virtual void setOnLevels(LevelsCallback callback) = 0;
    virtual void setOnMixedAudio(MixedAudioCallback callback) = 0;
    virtual QCoro::Task<void> startMonitoring(std::optional<QString> microphoneID) = 0;
    virtual QCoro::Task<void> stopMonitoring() = 0;
    virtual QCoro::Task<void> startRecording(RecordingConfig config) = 0;
    virtual QCoro::Task<RecordingOutput> stopRecording() = 0;
};
