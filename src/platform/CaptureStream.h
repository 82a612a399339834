#pragma once

#include "platform/PixelBuffer.h"
#include "platform/PlatformError.h"
#include "platform/ShareableContent.h"
#include "platform/threading/MediaClock.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class SerialQueue;

struct StreamConfiguration {
    // Size of the delivered pictures in pixels (even).
    int width = 0;
    int height = 0;
    // At most one frame per interval.
    MediaTime minimumFrameInterval { 1, 60 };
    bool showsCursor = true;
    // Frames handed out and still held by receivers; further frames are skipped.
    // The buffers are made as they are first needed.
    int queueDepth = 8;
    // A window's contents are scaled into width × height, keeping their shape.
    bool scalesToFit = false;
    bool preservesAspectRatio = false;

    bool capturesAudio = false;
    int sampleRate = audioSampleRate;
    int channelCount = 2;
    bool excludesCurrentProcessAudio = false;

    bool capturesMicrophone = false;
    std::optional<QString> microphoneCaptureDeviceID;
};

enum class StreamOutputType { screen,
                              audio,
                              microphone };

// Why a screen sample was delivered; only complete frames carry a new picture.
enum class FrameStatus { complete = 0,
                         idle = 1,
                         blank = 2,
                         suspended = 3,
                         started = 4,
                         stopped = 5 };

// Pictures are I420 (the encoder's own layout), video range, BT.709, at the
// configured size.
struct ScreenSample {
    bool valid = true;
    std::optional<FrameStatus> status;
    PixelBufferPtr pixelBuffer;
    // On the stream's synchronisation clock (the host clock when it has none).
    std::optional<MediaTime> presentationTime;
};
using ScreenSamplePtr = std::shared_ptr<const ScreenSample>;

struct AudioFormat {
    static constexpr uint32_t isFloat = 1u << 0;
    static constexpr uint32_t isNonInterleaved = 1u << 5;

    bool linearPCM = true;
    double sampleRate = 0;
    uint32_t channelCount = 0;
    uint32_t formatFlags = 0;
    uint32_t bitsPerChannel = 0;
};

// One block of captured audio in the layout its format describes: one buffer for
// interleaved data, one per channel otherwise.
struct AudioSample {
    bool valid = true;
    bool dataReady = true;
    std::optional<AudioFormat> format;
    int64_t frameCount = 0;
    // Time of the first frame, on the stream's synchronisation clock.
    std::optional<MediaTime> presentationTime;
    std::vector<std::vector<std::byte>> buffers;
};
using AudioSamplePtr = std::shared_ptr<const AudioSample>;

// Receives a stream's samples on the queue given with addOutput.
// What the screen part of a stream did with the changes it saw since it started.
struct ScreenCaptureCounts {
    // Pictures converted and delivered.
    int64_t converted = 0;
    // Changed pictures left out because every buffer of the queue depth was
    // still held by receivers.
    int64_t skippedForNoBuffer = 0;

    bool operator==(const ScreenCaptureCounts&) const = default;
};

class StreamOutput {
public:
    virtual ~StreamOutput() = default;
    virtual void didOutputScreenSample(const ScreenSamplePtr&) { }
    // type is audio or microphone.
    virtual void didOutputAudioSample(const AudioSamplePtr&, StreamOutputType) { }
};

class CaptureStreamDelegate {
public:
    virtual ~CaptureStreamDelegate() = default;
    // A part of the stream stopped by itself (device gone, server gone, screen
    // changed): output names the part; the others go on. Each part reports
    // once; called on a thread of the stream.
    virtual void streamDidStop(StreamOutputType output, const PlatformError& error) = 0;
};

// A capture of screen content and audio. The calls block; each failure is a
// PlatformError (CaptureStreamErrors::userDeclined when the session refuses
// screen capture). Outputs and delegate are held weakly; the queues must outlive
// the stream.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;

    // Before start only.
    virtual void addOutput(std::weak_ptr<StreamOutput> output, StreamOutputType type, SerialQueue& queue) = 0;
    virtual void startCapture() = 0;
    // No sample is queued for delivery once it returns.
    virtual void stopCapture() = 0;
    // Null means the host clock.
    virtual std::shared_ptr<const MediaClock> synchronizationClock() const = 0;
    // Kept after the stop; zero without a screen output. From the thread that
    // starts and stops the stream.
    virtual ScreenCaptureCounts screenCaptureCounts() const = 0;
};

struct MicrophoneInfo {
    QString uniqueID;
    QString localizedName;

    bool operator==(const MicrophoneInfo&) const = default;
};

// The screen and audio capture services of the desktop.
class CaptureSystem {
public:
    virtual ~CaptureSystem() = default;

    // Throws as a stream does.
    virtual ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) = 0;
    // The monitors' names by display ID, where the screen reports them.
    virtual std::map<uint32_t, QString> screenNames() = 0;
    // Audio inputs that are not the monitor of an output, in the server's order.
    virtual std::vector<MicrophoneInfo> microphones() = 0;
    // Called on a thread of the sound server's connection when the server
    // answers again after it had stopped answering in time: the microphones it
    // lists may differ from the last listing. The handler must not call back
    // into the capture system; an empty one stops the calls. Where the system
    // cannot tell, it is never called.
    virtual void setSoundServerBackHandler(std::function<void()> /*handler*/) { }
    // Told, before the desktop's dialog is shown in its place, that a kept
    // choice could not be started again: the desktop refused it, or granted
    // something else (a kept window that is gone, as a screen).
    using KeptChoiceLost = std::function<void(const ShareableDesktopChoice& lost)>;

    // A desktop's choice made concrete: the desktop is asked now (its dialog, or
    // a kept choice started again), and the filter that comes back has the
    // granted size. Other filters come back as they are. Throws as a stream
    // does (CaptureStreamErrors::userCancelled when the user closed the dialog).
    virtual ContentFilter resolve(const ContentFilter& filter, const KeptChoiceLost& lost = {})
    {
        (void)lost;
        return filter;
    }
    // Where resolve() shows the desktop's dialog: the window it is kept above,
    // as the desktop's portal names it; told when the dialog opens and ends; a
    // close of the open dialog, which resolve() then fails as userCancelled.
    // Any thread.
    virtual void setDialogParent(QString) { }
    virtual void setOnDialog(std::function<void(bool open)>) { }
    virtual void closeDialog() { }
    virtual std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter,
                                                      const StreamConfiguration& configuration,
                                                      std::weak_ptr<CaptureStreamDelegate> delegate)
        = 0;

    // X11 or the desktop's screen-cast portal, and PulseAudio.
    static std::shared_ptr<CaptureSystem> systemDefault();
};
