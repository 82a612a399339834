/*
 * Receives a shared screen or window from PipeWire and hands the newest picture, with its pointer
 * and crop, to a frame handler. start() builds the loop, context, core, registry and stream, then
 * runs the loop's thread; from there the callbacks settle a format (formatChanged), drain the
 * waiting buffers (process) and pass one on (deliver). Failures that PipeWire reports while it
 * runs go through Connection::end, which calls onEnded at most once per start. stop() tears the
 * connection down under the loop's lock, and the object can be started again afterwards.
 */
#include "platform/pipewire/PipeWireScreenStream.h"

#include <libyuv/convert_argb.h>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

constexpr int32_t cursorMetaSize(int width, int height)
{
    return int32_t(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + width * height * 4;
}

int64_t monotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool isRedFirst(uint32_t format)
{
    return format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA;
}

void ensurePipeWireInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

PlatformError streamError(int code, const QString& description)
{
    return PlatformError(PipeWireStreamErrors::domain, code, description);
}

}

// State shared by the PipeWire callbacks, which get it as their data pointer, so it must stay at
// one address while listeners are attached; the outer class holds it by unique_ptr.
struct PipeWireScreenStream::Connection {
    int remoteFd = -1;
    // Both the stream's target and the id whose removal from the registry means that the source is
    // gone.
    uint32_t nodeId = 0;
    FrameHandler onFrame;
    EndHandler onEnded;

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener {};
    spa_hook registryListener {};
    spa_hook streamListener {};

    // Loop thread only, from here on.
    bool ended = false;
    bool stopping = false;
    // Tells a stream that lost its source from one that is unconnected because it has not run yet.
    bool hasStreamed = false;
    uint32_t format = SPA_VIDEO_FORMAT_UNKNOWN;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> swapped;
    std::optional<PipeWireCursorBitmap> heldBitmap;

    // Several callbacks may report the same loss, for example the registry and the stream's state;
    // the first one wins. ended is set before the stream is paused, so a state change caused by
    // the pause cannot report a second end.
    void end(const PlatformError& error)
    {
        if (ended || stopping)
            return;
        ended = true;
        if (stream)
            pw_stream_set_active(stream, false);
        onEnded(error);
    }

    void connect();
    void disconnect();
    void formatChanged(const spa_pod* param);
    void process();
    std::optional<PipeWireCursor> readCursor(spa_buffer* buffer);
    void deliver(pw_buffer* buffer, std::optional<PipeWireCursor> cursor);

    static const pw_core_events coreEvents;
    static const pw_registry_events registryEvents;
    static const pw_stream_events streamEvents;
};

const pw_core_events PipeWireScreenStream::Connection::coreEvents = [] {
    pw_core_events events {};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = [](void* data, uint32_t id, int, int res, const char* message) {
        // Errors on other objects are passed over here; the stream's own arrive through
        // state_changed.
        if (id != PW_ID_CORE)
            return;
        auto* self = static_cast<Connection*>(data);
        if (res == -EPIPE)
            self->end(streamError(PipeWireStreamErrors::connectionLost,
                                  QStringLiteral("The connection to PipeWire was lost.")));
        else
            self->end(streamError(PipeWireStreamErrors::streamFailed,
                                  QStringLiteral("PipeWire reported an error: %1").arg(QString::fromUtf8(message))));
    };
    return events;
}();

const pw_registry_events PipeWireScreenStream::Connection::registryEvents = [] {
    pw_registry_events events {};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global_remove = [](void* data, uint32_t id) {
        auto* self = static_cast<Connection*>(data);
        if (id == self->nodeId)
            self->end(streamError(PipeWireStreamErrors::sourceGone,
                                  QStringLiteral("The shared screen or window is no longer available.")));
    };
    return events;
}();

const pw_stream_events PipeWireScreenStream::Connection::streamEvents = [] {
    pw_stream_events events {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char* error) {
        auto* self = static_cast<Connection*>(data);
        if (state == PW_STREAM_STATE_STREAMING)
            self->hasStreamed = true;
        if (state == PW_STREAM_STATE_ERROR)
            self->end(streamError(PipeWireStreamErrors::streamFailed,
                                  QStringLiteral("The PipeWire stream failed: %1")
                                      .arg(QString::fromUtf8(error ? error : "unknown error"))));
        else if (state == PW_STREAM_STATE_UNCONNECTED && self->hasStreamed)
            self->end(streamError(PipeWireStreamErrors::sourceGone,
                                  QStringLiteral("The shared screen or window is no longer available.")));
    };
    events.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
        if (id == SPA_PARAM_Format && param)
            static_cast<Connection*>(data)->formatChanged(param);
    };
    events.process = [](void* data) { static_cast<Connection*>(data)->process(); };
    return events;
}();

// Runs before the loop's thread does and makes each object from the ones before. A throw leaves
// the finished ones in their fields, for start() to release through stop().
void PipeWireScreenStream::Connection::connect()
{
    context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    if (!context)
        throw streamError(PipeWireStreamErrors::connectionFailed,
                          QStringLiteral("Could not set up PipeWire: %1").arg(QString::fromUtf8(strerror(errno))));
    // The 3 keeps the duplicate clear of standard input, output and error. A failed duplicate
    // leaves core null and takes the same error path as a failed connection.
    if (remoteFd >= 0) {
        // The context owns the descriptor it is given.
        const int fd = fcntl(remoteFd, F_DUPFD_CLOEXEC, 3);
        core = fd < 0 ? nullptr : pw_context_connect_fd(context, fd, nullptr, 0);
    } else {
        core = pw_context_connect(context, nullptr, 0);
    }
    if (!core)
        throw streamError(PipeWireStreamErrors::connectionFailed,
                          QStringLiteral("Could not connect to PipeWire: %1").arg(QString::fromUtf8(strerror(errno))));
    pw_core_add_listener(core, &coreListener, &coreEvents, this);
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry, &registryListener, &registryEvents, this);

    stream = pw_stream_new(core, "Orvane screen",
                           pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!stream)
        throw streamError(PipeWireStreamErrors::connectionFailed,
                          QStringLiteral("Could not make a PipeWire stream: %1").arg(QString::fromUtf8(strerror(errno))));
    pw_stream_add_listener(stream, &streamListener, &streamEvents, this);

    // No modifier is offered: a compositor then shares memory copies instead of
    // GPU buffers, which this stream could not read.
    uint8_t storage[1024];
    // The pods lie inside storage and formats only points at them, so both must live until
    // pw_stream_connect returns.
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    spa_rectangle defaultSize { 1280, 720 }, minimumSize { 1, 1 }, maximumSize { 16384, 16384 };
    spa_fraction defaultRate { 0, 1 }, minimumRate { 0, 1 }, maximumRate { 1000, 1 };
    const spa_pod* formats[1];
    formats[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minimumSize, &maximumSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minimumRate, &maximumRate)));
    // PW_STREAM_FLAG_MAP_BUFFERS has PipeWire map the shared memory, which is why deliver() can
    // read data.data directly. A negative result is a negated errno value.
    const int result = pw_stream_connect(stream, PW_DIRECTION_INPUT, nodeId,
                                         pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                                         formats, 1);
    if (result < 0)
        throw streamError(PipeWireStreamErrors::connectionFailed,
                          QStringLiteral("Could not connect the PipeWire stream: %1").arg(QString::fromUtf8(strerror(-result))));
}

// Each listener is removed before its object goes, so tearing down calls nothing back into this
// struct. The stream and the registry were made from the core, so the core goes last. The null
// checks let a connect() that stopped halfway be undone too.
void PipeWireScreenStream::Connection::disconnect()
{
    if (stream) {
        spa_hook_remove(&streamListener);
        pw_stream_destroy(stream);
        stream = nullptr;
    }
    if (registry) {
        spa_hook_remove(&registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        registry = nullptr;
    }
    if (core) {
        spa_hook_remove(&coreListener);
        pw_core_disconnect(core);
        core = nullptr;
    }
}

// May run again, for example when a shared window changes size; width, height and format then
// describe the buffers that follow. The answer tells PipeWire which buffers and metadata this side
// wants.
void PipeWireScreenStream::Connection::formatChanged(const spa_pod* param)
{
    spa_video_info_raw info {};
    if (spa_format_video_raw_parse(param, &info) < 0 || info.size.width == 0 || info.size.height == 0) {
        // Puts the stream into its error state, so that state_changed ends it with this text.
        pw_stream_set_error(stream, -EINVAL, "unusable video format");
        return;
    }
    format = info.format;
    width = int(info.size.width);
    height = int(info.size.height);

    uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* params[4];
    // Eight buffers are preferred, 2 to 32 accepted. One block matches deliver(), which reads
    // datas[0] only, and the type mask admits plain memory but no DMA-BUF.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
        SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(8, 2, 32),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
        SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
        SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
    // Compositors leave the pointer's picture out when it does not fit: room
    // for more than 256 × 256.
    params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
        SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(cursorMetaSize(384, 384), cursorMetaSize(1, 1), cursorMetaSize(1024, 1024))));
    pw_stream_update_params(stream, params, 4);
}

// Gives nothing when the buffer has no cursor metadata, shown = false when the pointer is away,
// and otherwise its position. A result without a bitmap means that no new picture came, so
// process() may fill in an earlier one.
std::optional<PipeWireCursor> PipeWireScreenStream::Connection::readCursor(spa_buffer* buffer)
{
    spa_meta* meta = spa_buffer_find_meta(buffer, SPA_META_Cursor);
    if (!meta || meta->size < sizeof(spa_meta_cursor))
        return std::nullopt;
    // The compositor may rewrite its metadata while it is read: each header is
    // copied once, and only the copy is checked and used.
    const auto* base = static_cast<const uint8_t*>(meta->data);
    spa_meta_cursor cursor;
    std::memcpy(&cursor, base, sizeof cursor);
    PipeWireCursor result;
    if (!spa_meta_cursor_is_valid(&cursor)) {
        // The pointer is outside the shared monitor or window.
        result.shown = false;
        return result;
    }
    result.x = cursor.position.x;
    result.y = cursor.position.y;
    result.hotspotX = cursor.hotspot.x;
    result.hotspotY = cursor.hotspot.y;
    if (cursor.bitmap_offset < sizeof(spa_meta_cursor)
        || uint64_t(cursor.bitmap_offset) + sizeof(spa_meta_bitmap) > meta->size)
        return result;
    spa_meta_bitmap bitmap;
    std::memcpy(&bitmap, base + cursor.bitmap_offset, sizeof bitmap);
    if (!spa_meta_bitmap_is_valid(&bitmap))
        return result;
    PipeWireCursorBitmap picture;
    // The length of a row without padding, which is all that the last row needs. A 24 × 24 picture
    // with stride 96, behind headers of 28 and 20 bytes, ends at 28 + 20 + 96 × 23 + 96 = 2,352,
    // and meta->size must be at least that.
    const uint64_t rowBytes = uint64_t(bitmap.size.width) * 4;
    const bool known = bitmap.format == SPA_VIDEO_FORMAT_BGRA || bitmap.format == SPA_VIDEO_FORMAT_RGBA;
    // What lies outside the metadata is not read: the other process wrote it.
    const bool fits = bitmap.offset >= sizeof(spa_meta_bitmap) && bitmap.size.height > 0 && rowBytes > 0
        && bitmap.stride >= 0 && uint64_t(bitmap.stride) >= rowBytes
        && uint64_t(cursor.bitmap_offset) + bitmap.offset + uint64_t(bitmap.stride) * (bitmap.size.height - 1) + rowBytes
            <= meta->size;
    if (known && fits) {
        picture.width = int(bitmap.size.width);
        picture.height = int(bitmap.size.height);
        picture.pixels.resize(size_t(rowBytes) * picture.height);
        const uint8_t* source = base + cursor.bitmap_offset + bitmap.offset;
        if (bitmap.format == SPA_VIDEO_FORMAT_RGBA)
            libyuv::ABGRToARGB(source, bitmap.stride, picture.pixels.data(), int(rowBytes), picture.width, picture.height);
        else
            for (int row = 0; row < picture.height; ++row)
                std::memcpy(picture.pixels.data() + row * rowBytes, source + row * size_t(bitmap.stride), rowBytes);
    }
    // Set even when the picture could not be read or has no size: an empty bitmap stops process()
    // from carrying an earlier shape over, which a missing one would allow.
    result.bitmap = std::move(picture);
    return result;
}

void PipeWireScreenStream::Connection::process()
{
    if (ended || stopping)
        return;
    // Only the newest buffer is delivered; a newer pointer picture in a skipped
    // one is carried over, or the pointer would keep an old shape.
    pw_buffer* newest = nullptr;
    std::optional<PipeWireCursor> cursor;
    // Skipped buffers go back to the stream at once and the newest after delivery; a buffer kept
    // back would be one fewer for the source to fill.
    while (pw_buffer* next = pw_stream_dequeue_buffer(stream)) {
        if (newest)
            pw_stream_queue_buffer(stream, newest);
        newest = next;
        if (auto read = readCursor(next->buffer)) {
            // Hiding keeps the position and picture gathered so far, so a picture from a skipped
            // buffer is not lost and a later buffer can show it again.
            if (!read->shown && cursor) {
                cursor->shown = false;
            } else {
                // If buffer 1 brings a picture at (10, 10) and buffers 2 and 3 only move the
                // pointer to (20, 20) and (30, 30), the picture is handed along and delivered at
                // (30, 30).
                if (!read->bitmap && cursor && cursor->bitmap)
                    read->bitmap = std::move(cursor->bitmap);
                cursor = std::move(read);
            }
        }
    }
    if (!newest)
        return;
    deliver(newest, std::move(cursor));
    // Only now may the source overwrite the memory: frame.pixels may point straight into it, so
    // onFrame must finish with the pixels, or copy them, before it returns.
    pw_stream_queue_buffer(stream, newest);
}

// A buffer without a usable picture still reaches onFrame, with pixels and stride not set here,
// because it may carry a pointer change.
void PipeWireScreenStream::Connection::deliver(pw_buffer* buffer, std::optional<PipeWireCursor> cursor)
{
    spa_buffer* spa = buffer->buffer;
    PipeWireFrame frame;
    frame.width = width;
    frame.height = height;
    const auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(spa, SPA_META_Header, sizeof(spa_meta_header)));
    // A missing, zero or negative time stamp is replaced by the current monotonic time.
    frame.ptsNanoseconds = header && header->pts > 0 ? header->pts : monotonicNanoseconds();

    if (spa->n_datas > 0 && width > 0 && height > 0) {
        const spa_data& data = spa->datas[0];
        const uint32_t offset = data.chunk->offset;
        const int32_t stride = data.chunk->stride != 0 ? data.chunk->stride : width * 4;
        // As in readCursor, the last row is counted without padding: 1366 × 768 with stride 5504
        // needs 5504 × 767 + 5464 = 4,227,032 bytes, not 4,227,072.
        const uint64_t rowBytes = uint64_t(width) * 4;
        const bool corrupted = (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0;
        // The other process says where the picture lies; it is checked against
        // what was mapped before anything is read.
        const bool fits = data.data && stride > 0 && uint64_t(stride) >= rowBytes
            && uint64_t(offset) + uint64_t(stride) * (height - 1) + rowBytes <= data.maxsize;
        if (!corrupted && data.chunk->size > 0 && fits) {
            const auto* pixels = static_cast<const uint8_t*>(data.data) + offset;
            if (isRedFirst(format)) {
                swapped.resize(size_t(rowBytes) * height);
                libyuv::ABGRToARGB(pixels, stride, swapped.data(), int(rowBytes), width, height);
                frame.pixels = swapped.data();
                frame.stride = int(rowBytes);
            } else {
                frame.pixels = pixels;
                frame.stride = stride;
            }
        }
    }

    const auto* crop = static_cast<const spa_meta_region*>(
        spa_buffer_find_meta_data(spa, SPA_META_VideoCrop, sizeof(spa_meta_region)));
    // Clipped to the picture, so that a reader never leaves it.
    if (crop && spa_meta_region_is_valid(crop))
        frame.crop = clippedCrop(crop->region.position.x, crop->region.position.y, crop->region.size.width,
                                 crop->region.size.height, width, height);
    frame.cursor = std::move(cursor);
    onFrame(frame);
}

// Cuts the rectangle to a width × height picture and gives nothing when no area remains. In a
// picture 1920 wide, x = -10 with cropWidth 100 gives left 0 and right 90, so 90 columns, while x
// = 2000 puts both edges at 1920 and leaves no crop. width and height must not be negative, or
// std::clamp's bounds would be reversed.
std::optional<PipeWireRect> clippedCrop(int64_t x, int64_t y, int64_t cropWidth, int64_t cropHeight, int width, int height)
{
    const int64_t left = std::clamp<int64_t>(x, 0, width);
    const int64_t top = std::clamp<int64_t>(y, 0, height);
    const int64_t right = std::clamp<int64_t>(x + cropWidth, left, width);
    const int64_t bottom = std::clamp<int64_t>(y + cropHeight, top, height);
    if (right <= left || bottom <= top)
        return std::nullopt;
    return PipeWireRect { int(left), int(top), int(right - left), int(bottom - top) };
}

PipeWireScreenStream::PipeWireScreenStream(int remoteFd, uint32_t nodeId, FrameHandler onFrame, EndHandler onEnded)
    : m_connection(std::make_unique<Connection>())
{
    m_connection->remoteFd = remoteFd;
    m_connection->nodeId = nodeId;
    m_connection->onFrame = std::move(onFrame);
    m_connection->onEnded = std::move(onEnded);
}

PipeWireScreenStream::~PipeWireScreenStream()
{
    stop();
}

// A second call while running does nothing. On failure it throws after stop() has released
// whatever was made, so start() can be tried again.
void PipeWireScreenStream::start()
{
    Connection& connection = *m_connection;
    if (connection.loop)
        return;
    ensurePipeWireInitialised();
    connection.ended = connection.stopping = connection.hasStreamed = false;
    connection.loop = pw_thread_loop_new("Orvane.pipewire", nullptr);
    if (!connection.loop)
        throw streamError(PipeWireStreamErrors::connectionFailed,
                          QStringLiteral("Could not start PipeWire's thread: %1").arg(QString::fromUtf8(strerror(errno))));
    try {
        // Everything is made before the thread runs, so nothing races with it.
        connection.connect();
    } catch (...) {
        stop();
        throw;
    }
    if (pw_thread_loop_start(connection.loop) < 0) {
        stop();
        throw streamError(PipeWireStreamErrors::connectionFailed, QStringLiteral("Could not start PipeWire's thread."));
    }
}

// Once this returns, no handler runs any more. It waits for the loop's thread to end, so it must
// not be called from onFrame or onEnded while they run on that thread; the same goes for the
// destructor.
void PipeWireScreenStream::stop()
{
    Connection& connection = *m_connection;
    if (!connection.loop)
        return;
    // The lock keeps callbacks out while the objects they use are destroyed.
    pw_thread_loop_lock(connection.loop);
    connection.stopping = true;
    connection.disconnect();
    // Released first, because the thread needs the lock to leave its loop and pw_thread_loop_stop
    // waits for the thread.
    pw_thread_loop_unlock(connection.loop);
    pw_thread_loop_stop(connection.loop);
    // The context uses the loop, so it goes before the loop but after the thread has ended.
    if (connection.context) {
        pw_context_destroy(connection.context);
        connection.context = nullptr;
    }
    pw_thread_loop_destroy(connection.loop);
    connection.loop = nullptr;
}
