#pragma once

#include "platform/PlatformError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A rectangle of a stream's picture, in its pixels.
struct PipeWireRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PipeWireRect&) const = default;
};

// The pointer's picture: BGRA, width * 4 bytes a row, alpha as the compositor
// gives it (GNOME's is premultiplied). Empty (0 × 0) when the pointer is hidden.
struct PipeWireCursorBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

struct PipeWireCursor {
    // False when the pointer is outside what is shared (the compositor marks
    // the metadata invalid); nothing else is then given.
    bool shown = true;
    // Where the pointer is, in the stream's pixels; the bitmap's top left corner
    // is at x - hotspotX, y - hotspotY.
    int x = 0;
    int y = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    // Only when the picture changed; keep the last one otherwise.
    std::optional<PipeWireCursorBitmap> bitmap;
};

// One buffer of the stream, valid during the callback only.
struct PipeWireFrame {
    // BGRx, the fourth byte undefined. Null when the buffer carries an update of
    // the pointer alone (compositors send those when only the pointer moved).
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    // CLOCK_MONOTONIC, in nanoseconds: the buffer's own time, or its arrival
    // when it has none.
    int64_t ptsNanoseconds = 0;
    // The part of the picture that is shown (a window inside a monitor-sized
    // buffer), clipped to the picture; absent when all of it is.
    std::optional<PipeWireRect> crop;
    // Only when the buffer carries pointer information.
    std::optional<PipeWireCursor> cursor;

    PipeWireRect shownArea() const { return crop.value_or(PipeWireRect { 0, 0, width, height }); }
};

// A crop as another process sends it (any origin, any size) clipped to a
// width × height picture; nothing when it holds none of the picture.
std::optional<PipeWireRect> clippedCrop(int64_t x, int64_t y, int64_t cropWidth, int64_t cropHeight, int width, int height);

namespace PipeWireStreamErrors {
inline const QString domain = QStringLiteral("Orvane.PipeWire");
constexpr int connectionFailed = 1;
// The node streamed from was removed (the sharing ended).
constexpr int sourceGone = 2;
// The connection to the PipeWire server broke.
constexpr int connectionLost = 3;
constexpr int streamFailed = 4;
}

// A video stream from one PipeWire node, on a thread of its own
// (pw_thread_loop). It offers 32-bit RGB formats without DMA-BUF modifiers, so
// a compositor copies into shared memory (MemFd or MemPtr) instead; RGBx and
// RGBA are turned into BGRx before delivery. A buffer that arrives while an
// older one waits replaces it; the older one's pointer picture is kept.
//
// Both callbacks run on the stream's thread and must not call stop(). onEnded
// is called at most once, when the node goes away, the connection breaks or the
// stream fails; no frame follows it.
class PipeWireScreenStream {
public:
    using FrameHandler = std::function<void(const PipeWireFrame&)>;
    using EndHandler = std::function<void(const PlatformError&)>;

    // remoteFd: a PipeWire connection (the screen-cast portal's
    // OpenPipeWireRemote), duplicated here so the caller keeps its own; -1 for
    // the user's default PipeWire server.
    PipeWireScreenStream(int remoteFd, uint32_t nodeId, FrameHandler onFrame, EndHandler onEnded);
    ~PipeWireScreenStream();

    PipeWireScreenStream(const PipeWireScreenStream&) = delete;
    PipeWireScreenStream& operator=(const PipeWireScreenStream&) = delete;

    // Connects and asks for the node's video; throws PlatformError when the
    // server cannot be reached. Frames follow once the formats are agreed.
    void start();
    // No callback runs once it returns.
    void stop();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};
