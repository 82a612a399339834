#include "support/PipeWireTestProducer.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int cursorMetaBytes = int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + 64 * 64 * 4;

const spa_pod* formatParam(spa_pod_builder& builder, uint32_t videoFormat, int width, int height)
{
    spa_rectangle size { uint32_t(width), uint32_t(height) };
    spa_fraction rate { 0, 1 };
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format, SPA_POD_Id(videoFormat),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
}

}

struct PipeWireTestProducer::State {
    uint32_t videoFormat = 0;
    uint32_t cursorFormat = 0;
    int offeredWidth = 0;
    int offeredHeight = 0;

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener {};

    // Under the loop's lock.
    int width = 0;
    int height = 0;
    pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;

    static const pw_stream_events events;

    void fill(pw_buffer* buffer, const Frame& frame)
    {
        spa_buffer* spa = buffer->buffer;
        const int stride = width * 4;
        // A buffer made for the size before a change is left out.
        if (spa->n_datas < 1 || !spa->datas[0].data || spa->datas[0].maxsize < uint32_t(stride * height))
            return;
        spa_data& data = spa->datas[0];
        if (frame.pictureless) {
            data.chunk->size = 0;
        } else {
            auto* pixels = static_cast<uint8_t*>(data.data);
            for (int i = 0; i < width * height; ++i)
                std::memcpy(pixels + i * 4, frame.bytes, 4);
            data.chunk->size = uint32_t(stride * height);
        }
        data.chunk->offset = 0;
        data.chunk->stride = stride;
        data.chunk->flags = 0;

        if (auto* header = static_cast<spa_meta_header*>(
                spa_buffer_find_meta_data(spa, SPA_META_Header, sizeof(spa_meta_header)))) {
            *header = {};
            header->pts = frame.ptsNanoseconds.value_or(-1);
        }
        if (auto* crop = static_cast<spa_meta_region*>(
                spa_buffer_find_meta_data(spa, SPA_META_VideoCrop, sizeof(spa_meta_region)))) {
            *crop = {};
            if (frame.crop)
                crop->region = { { frame.crop->x, frame.crop->y },
                                 { uint32_t(frame.crop->width), uint32_t(frame.crop->height) } };
        }
        if (spa_meta* meta = spa_buffer_find_meta(spa, SPA_META_Cursor)) {
            auto* cursor = static_cast<spa_meta_cursor*>(meta->data);
            *cursor = {};
            if (frame.cursor) {
                cursor->id = 1;
                cursor->position = { frame.cursor->x, frame.cursor->y };
                cursor->hotspot = { frame.cursor->hotspotX, frame.cursor->hotspotY };
                if (const auto& picture = frame.cursor->bitmap) {
                    cursor->bitmap_offset = sizeof(spa_meta_cursor);
                    auto* bitmap = reinterpret_cast<spa_meta_bitmap*>(reinterpret_cast<uint8_t*>(cursor) + sizeof(spa_meta_cursor));
                    bitmap->format = cursorFormat;
                    bitmap->size = { uint32_t(picture->width), uint32_t(picture->height) };
                    bitmap->stride = picture->width * 4;
                    bitmap->offset = sizeof(spa_meta_bitmap);
                    std::memcpy(reinterpret_cast<uint8_t*>(bitmap) + sizeof(spa_meta_bitmap), picture->pixels.data(),
                                picture->pixels.size());
                }
            }
        }
    }
};

const pw_stream_events PipeWireTestProducer::State::events = [] {
    pw_stream_events events {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char*) {
        static_cast<State*>(data)->state = state;
    };
    events.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
        auto* self = static_cast<State*>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        spa_video_info_raw info {};
        if (spa_format_video_raw_parse(param, &info) < 0)
            return;
        self->width = int(info.size.width);
        self->height = int(info.size.height);
        uint8_t storage[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        const spa_pod* params[4];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
            SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
            SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(self->width * self->height * 4),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(self->width * 4),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
            SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
        params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
            SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
        params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
            SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
            SPA_PARAM_META_size, SPA_POD_Int(cursorMetaBytes)));
        pw_stream_update_params(self->stream, params, 4);
    };
    // The memory is shared as a compositor shares it: a sealed-size memfd per buffer.
    events.add_buffer = [](void*, pw_buffer* buffer) {
        spa_data& data = buffer->buffer->datas[0];
        if (!(data.type & (1u << SPA_DATA_MemFd)))
            return;
        const int fd = memfd_create("orvane-test-source", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, data.maxsize) != 0) {
            if (fd >= 0)
                close(fd);
            return;
        }
        void* mapped = mmap(nullptr, data.maxsize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            close(fd);
            return;
        }
        data.type = SPA_DATA_MemFd;
        data.flags = SPA_DATA_FLAG_READWRITE;
        data.fd = fd;
        data.mapoffset = 0;
        data.data = mapped;
    };
    events.remove_buffer = [](void*, pw_buffer* buffer) {
        spa_data& data = buffer->buffer->datas[0];
        if (data.type != SPA_DATA_MemFd || !data.data)
            return;
        munmap(data.data, data.maxsize);
        close(int(data.fd));
        data.data = nullptr;
    };
    return events;
}();

PipeWireTestProducer::PipeWireTestProducer(uint32_t videoFormat, int width, int height, uint32_t cursorFormat)
    : m_state(std::make_unique<State>())
{
    m_state->videoFormat = videoFormat;
    m_state->cursorFormat = cursorFormat;
    m_state->offeredWidth = width;
    m_state->offeredHeight = height;
}

PipeWireTestProducer::~PipeWireTestProducer()
{
    stop();
}

bool PipeWireTestProducer::start()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
    State& s = *m_state;
    s.loop = pw_thread_loop_new("test-producer", nullptr);
    s.context = pw_context_new(pw_thread_loop_get_loop(s.loop), nullptr, 0);
    s.core = pw_context_connect(s.context, nullptr, 0);
    if (!s.core)
        return false;
    s.stream = pw_stream_new(s.core, "Orvane test source",
                             pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                               PW_KEY_MEDIA_CATEGORY, "Source", nullptr));
    pw_stream_add_listener(s.stream, &s.listener, &State::events, &s);
    uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* params[1] = { formatParam(builder, s.videoFormat, s.offeredWidth, s.offeredHeight) };
    if (pw_stream_connect(s.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_DRIVER),
                          params, 1)
        < 0)
        return false;
    return pw_thread_loop_start(s.loop) == 0;
}

uint32_t PipeWireTestProducer::nodeId() const
{
    State& s = *m_state;
    if (!s.stream)
        return 0;
    pw_thread_loop_lock(s.loop);
    const uint32_t id = pw_stream_get_node_id(s.stream);
    pw_thread_loop_unlock(s.loop);
    return id == SPA_ID_INVALID ? 0 : id;
}

bool PipeWireTestProducer::isStreaming() const
{
    State& s = *m_state;
    if (!s.stream)
        return false;
    pw_thread_loop_lock(s.loop);
    const bool streaming = s.state == PW_STREAM_STATE_STREAMING;
    pw_thread_loop_unlock(s.loop);
    return streaming;
}

bool PipeWireTestProducer::send(const Frame& frame)
{
    State& s = *m_state;
    if (!s.stream)
        return false;
    pw_thread_loop_lock(s.loop);
    const bool ready = s.state == PW_STREAM_STATE_STREAMING && s.width == s.offeredWidth && s.height == s.offeredHeight;
    pw_buffer* buffer = ready ? pw_stream_dequeue_buffer(s.stream) : nullptr;
    if (buffer) {
        // A driver's queued buffer goes out with the cycle it starts.
        s.fill(buffer, frame);
        pw_stream_queue_buffer(s.stream, buffer);
        pw_stream_trigger_process(s.stream);
    }
    pw_thread_loop_unlock(s.loop);
    return buffer != nullptr;
}

void PipeWireTestProducer::resize(int width, int height)
{
    State& s = *m_state;
    pw_thread_loop_lock(s.loop);
    s.offeredWidth = width;
    s.offeredHeight = height;
    uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* params[1] = { formatParam(builder, s.videoFormat, width, height) };
    pw_stream_update_params(s.stream, params, 1);
    pw_thread_loop_unlock(s.loop);
}

void PipeWireTestProducer::stop()
{
    State& s = *m_state;
    if (!s.loop)
        return;
    pw_thread_loop_lock(s.loop);
    if (s.stream) {
        spa_hook_remove(&s.listener);
        pw_stream_destroy(s.stream);
        s.stream = nullptr;
    }
    if (s.core) {
        pw_core_disconnect(s.core);
        s.core = nullptr;
    }
    pw_thread_loop_unlock(s.loop);
    pw_thread_loop_stop(s.loop);
    pw_context_destroy(s.context);
    pw_thread_loop_destroy(s.loop);
    s.loop = nullptr;
}

int PipeWireTestProducer::connectToServer()
{
    const char* runtime = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (!runtime)
        runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime)
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = std::string(runtime) + "/pipewire-0";
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
