#include "platform/ffmpeg/FFmpegMovieWriter.h"
#include "platform/ffmpeg/AVErrorText.h"

#include "platform/ffmpeg/FragmentedMovie.h"
#include "platform/ffmpeg/I420Converter.h"
#include "platform/logging/LogCategories.h"
#include "platform/threading/Guarded.h"
#include "platform/threading/ProcessorCores.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <thread>

namespace {

// libx265 refuses pictures below this size in either direction.
constexpr int minimumEncodedSide = 16;
// What a killed process may lose: no encoded picture stays out of the file
// for longer than this, whether more pictures follow or not.
constexpr auto fileDelay = std::chrono::milliseconds(500);

// The movie's colours: BT.709, video range, for the encoder and each picture.
template <class Described>
void describeBT709VideoRange(Described& described)
{
    described.color_primaries = AVCOL_PRI_BT709;
    described.color_trc = AVCOL_TRC_BT709;
    described.colorspace = AVCOL_SPC_BT709;
    described.color_range = AVCOL_RANGE_MPEG;
}

// What x265 is given: 8-bit I420 of the encoded size.
void describeEncoderPicture(AVFrame& picture, int width, int height)
{
    picture.format = AV_PIX_FMT_YUV420P;
    picture.width = width;
    picture.height = height;
    describeBT709VideoRange(picture);
}

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    static std::optional<FileIdentity> of(const QByteArray& path)
    {
        struct stat info { };
        if (::stat(path.constData(), &info) != 0)
            return std::nullopt;
        return FileIdentity { info.st_dev, info.st_ino };
    }
    bool operator==(const FileIdentity&) const = default;
};

class Writer final : public MovieWriter {
public:
    explicit Writer(const QString& path);
    ~Writer() override;

    QString path() const override { return m_path; }
    bool canAddVideoInput(const MovieVideoSettings& settings) const override;
    void addVideoInput(const MovieVideoSettings& settings) override;
    bool startWriting() override;
    void startSession(MediaTime sourceTime) override;
    void endSession(MediaTime sourceTime) override;
    bool isReadyForMoreMediaData() const override;
    bool append(PixelBufferPtr buffer, MediaTime sourceTime) override;
    int64_t appendedFrameCount() const override;
    int64_t refusedFrameCount() const override;
    int64_t encodedFrameCount() const override { return m_encoded.load(); }
    int64_t mostQueuedFrameCount() const override;
    void markInputFinished() override;
    void finishWriting() override;
    void cancelWriting() override;
    Status status() const override { return m_status.load(); }
    std::optional<QString> error() const override;
    std::optional<QString> regularCopyError() const override;

private:
    struct Job {
        PixelBufferPtr buffer;
        int64_t pts;
    };

    static int64_t ticks(MediaTime time) { return time.convertedTo(timescale).value; }

    bool failStart(const QString& error);
    // Sets failed with the first error; later errors are not kept.
    void fail(const QString& error);
    void stopEncoder();
    void closeFile();

    // Encoder thread.
    void run();
    bool encode(Job& job);
    bool encodeInPlace(Job& job);
    bool openEncoder();
    bool sendAndWrite(AVFrame* frame);
    bool writePacket(AVPacket* packet);
    bool writeHeld(int64_t duration);
    std::chrono::steady_clock::time_point fileDue() const;
    bool writeWhatIsDue();
    bool complete();
    void makeRegular(int64_t end);

    const QString m_path;
    const QByteArray m_localPath;
    std::optional<FileIdentity> m_identity;

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    int m_encodedWidth = 0;
    int m_encodedHeight = 0;

    std::atomic<Status> m_status { Status::unknown };
    // Shared by the caller's threads and the encoder thread.
    struct Shared {
        std::optional<MovieVideoSettings> settings;
        std::deque<Job> queue;
        size_t queueCapacity = 1;
        std::optional<QString> error;
        std::optional<QString> regularCopyError;
        std::optional<int64_t> sessionStart;
        std::optional<int64_t> sessionEnd;
        int64_t lastPts = std::numeric_limits<int64_t>::min();
        int64_t appended = 0;
        int64_t refused = 0;
        size_t mostQueued = 0;
        bool inputFinished = false;
        bool finishRequested = false;
        bool cancelRequested = false;
    };
    Guarded<Shared> m_shared;
    std::atomic<int64_t> m_encoded = 0; // written by the encoder thread
    std::condition_variable m_wake;
    std::thread m_thread;

    // Encoder thread only.
    AVFrame* m_frame = nullptr; // converted pictures
    AVFrame* m_input = nullptr; // pictures that are the appended buffers themselves
    AVPacket* m_packet = nullptr;
    AVPacket* m_held = nullptr; // written once the next packet gives its duration
    bool m_holding = false;
    bool m_wroteFrame = false;
    // The next packet written does not follow on from the last one's duration.
    bool m_discontinuity = false;
    // When the held packet came out of the encoder, and the oldest packet of
    // the fragment not yet written to the file (max() when there is none).
    std::chrono::steady_clock::time_point m_heldSince;
    std::chrono::steady_clock::time_point m_unflushedSince = std::chrono::steady_clock::time_point::max();
    int64_t m_lastWrittenPts = 0;
    int64_t m_lastDuration = 0;
    I420Converter m_converter;
    MovieVideoSettings m_settings; // the encoder thread's
};

Writer::Writer(const QString& path)
    : m_path(path)
    , m_localPath(QFile::encodeName(path))
{
    int result = avformat_alloc_output_context2(&m_format, nullptr, "mov", m_localPath.constData());
    if (result < 0 || !m_format)
        throw MovieWriterError(avErrorText(result).toStdString());
    result = avio_open(&m_format->pb, m_localPath.constData(), AVIO_FLAG_WRITE);
    if (result < 0) {
        avformat_free_context(m_format);
        m_format = nullptr;
        throw MovieWriterError(avErrorText(result).toStdString());
    }
    m_identity = FileIdentity::of(m_localPath);
}

Writer::~Writer()
{
    // A movie dropped while it is being written keeps what it took.
    if (m_status.load() == Status::writing) {
        markInputFinished();
        finishWriting();
    } else if (m_status.load() == Status::unknown) {
        cancelWriting();
    }
    stopEncoder();
    closeFile();
    av_packet_free(&m_held);
    av_packet_free(&m_packet);
    av_frame_free(&m_input);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
    avformat_free_context(m_format);
}

bool Writer::canAddVideoInput(const MovieVideoSettings& settings) const
{
    const auto shared = m_shared.lock();
    return !shared->settings && m_status.load() == Status::unknown && settings.width >= 2 && settings.height >= 2
        && settings.width % 2 == 0 && settings.height % 2 == 0 && settings.averageBitRate > 0
        && settings.expectedFrameRate > 0 && settings.maxKeyFrameInterval > 0;
}

void Writer::addVideoInput(const MovieVideoSettings& settings)
{
    const auto shared = m_shared.lock();
    shared->settings = settings;
}

bool Writer::failStart(const QString& error)
{
    fail(error);
    return false;
}

void Writer::fail(const QString& error)
{
    const auto shared = m_shared.lock();
    if (m_status.load() == Status::cancelled)
        return;
    if (!shared->error) {
        shared->error = error;
        qCWarning(ffmpegLog).noquote() << QFileInfo(m_path).fileName() << "failed:" << error;
    }
    m_status.store(Status::failed);
    shared->queue.clear();
}

bool Writer::startWriting()
{
    std::optional<MovieVideoSettings> settings;
    {
        const auto shared = m_shared.lock();
        settings = shared->settings;
    }
    if (m_status.load() != Status::unknown)
        return false;
    if (!settings)
        return failStart(QStringLiteral("The movie has no video track"));

    m_settings = *settings;
    m_frame = av_frame_alloc();
    m_input = av_frame_alloc();
    m_packet = av_packet_alloc();
    m_held = av_packet_alloc();
    if (!m_frame || !m_input || !m_packet || !m_held)
        return failStart(avErrorText(AVERROR(ENOMEM)));
    // Tiny pictures are padded up to what the encoder takes, never refused.
    m_encodedWidth = std::max(settings->width, minimumEncodedSide);
    m_encodedHeight = std::max(settings->height, minimumEncodedSide);
    if (!openEncoder())
        return false;
    qCInfo(ffmpegLog).noquote() << QFileInfo(m_path).fileName() << "encodes with x265, preset ultrafast, zero latency (one frame thread, no look-ahead):"
                                << QStringLiteral("%1×%2").arg(m_encodedWidth).arg(m_encodedHeight) << "at"
                                << settings->expectedFrameRate << "per second," << settings->averageBitRate / 1000
                                << "kbit/s, a key frame at least every" << settings->maxKeyFrameInterval << "frames,"
                                << availableProcessorCores() << "workers";

    describeEncoderPicture(*m_frame, m_encodedWidth, m_encodedHeight);
    int result = av_frame_get_buffer(m_frame, 0);
    if (result < 0)
        return failStart(avErrorText(result));

    m_stream = avformat_new_stream(m_format, nullptr);
    if (!m_stream)
        return failStart(avErrorText(AVERROR(ENOMEM)));
    result = avcodec_parameters_from_context(m_stream->codecpar, m_codec);
    if (result < 0)
        return failStart(avErrorText(result));
    // FFmpeg's default in MOV is 'hev1', which many players refuse.
    m_stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    m_stream->time_base = AVRational { 1, timescale };
    m_stream->avg_frame_rate = m_codec->framerate;

    AVDictionary* muxerOptions = nullptr;
    av_dict_set_int(&muxerOptions, "movie_timescale", timescale, 0);
    av_dict_set_int(&muxerOptions, "video_track_timescale", timescale, 0);
    FragmentedMovie::addMuxerOptions(&muxerOptions);
    // Each fragment reaches the file as soon as it is complete.
    m_format->flush_packets = 1;
    result = avformat_write_header(m_format, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (result < 0)
        return failStart(avErrorText(result));

    {
        const auto shared = m_shared.lock();
        if (shared->cancelRequested)
            return false;
        shared->queueCapacity = size_t(std::max(1, (settings->expectedFrameRate * MovieWriter::queuedMilliseconds + 999) / 1000));
        m_status.store(Status::writing);
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

bool Writer::openEncoder()
{
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx265");
    if (!encoder)
        return failStart(QStringLiteral("The HEVC encoder libx265 is not available"));
    m_codec = avcodec_alloc_context3(encoder);
    if (!m_codec)
        return failStart(avErrorText(AVERROR(ENOMEM)));
    m_codec->width = m_encodedWidth;
    m_codec->height = m_encodedHeight;
    m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
    m_codec->time_base = AVRational { 1, timescale };
    // Without it x265 takes its rate from the time base and the bit-rate control collapses.
    m_codec->framerate = AVRational { m_settings.expectedFrameRate, 1 };
    m_codec->bit_rate = m_settings.averageBitRate;
    m_codec->gop_size = m_settings.maxKeyFrameInterval;
    m_codec->max_b_frames = 0;
    // The library's default of one thread gives x265 a single frame thread,
    // which cannot keep up with 1080p at 60 per second; let x265 choose as the
    // ffmpeg command does.
    m_codec->thread_count = 0;
    describeBT709VideoRange(*m_codec);
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* codecOptions = nullptr;
    av_dict_set(&codecOptions, "preset", "ultrafast", 0);
    // One frame thread and no look-ahead put x265 in its zero-latency mode:
    // each picture comes back encoded before the next is sent, so none waits
    // in the encoder for later ones, however far apart they come, and one
    // encoder serves the whole movie (a new one would start with a key frame).
    // Frame threads or a look-ahead hold a number of pictures, seconds of a
    // slowly changing screen, and x265 cannot give them out without ending
    // the stream; at 60 per second a single frame thread costs no more CPU
    // per frame, only peak speed (bench/README.md).
    // No reordering: every packet's decode time is its presentation time.
    // x265 cannot grow its pool while it encodes, and what one worker
    // encodes differs from processor to processor, so the pool is every core
    // this process may use (x265 by itself counts the machine's, ignoring the
    // affinity): a picture that a slower or busier machine holds up leaves room
    // for the next. Idle workers sleep; the frames still come at 60 per second.
    const int workers = availableProcessorCores();
    const std::string x265Params = "bframes=0:rc-lookahead=0:frame-threads=1:log-level=error:pools=" + std::to_string(workers);
    av_dict_set(&codecOptions, "x265-params", x265Params.c_str(), 0);
    const int result = avcodec_open2(m_codec, encoder, &codecOptions);
    av_dict_free(&codecOptions);
    if (result < 0)
        return failStart(avErrorText(result));
    return true;
}

void Writer::startSession(MediaTime sourceTime)
{
    const auto shared = m_shared.lock();
    shared->sessionStart = ticks(sourceTime);
}

void Writer::endSession(MediaTime sourceTime)
{
    const auto shared = m_shared.lock();
    shared->sessionEnd = ticks(sourceTime);
}

bool Writer::isReadyForMoreMediaData() const
{
    const auto shared = m_shared.lock();
    return m_status.load() == Status::writing && !shared->inputFinished && !shared->finishRequested
        && shared->queue.size() < shared->queueCapacity;
}

bool Writer::append(PixelBufferPtr buffer, MediaTime sourceTime)
{
    const auto shared = m_shared.lock();
    if (m_status.load() != Status::writing || shared->inputFinished || shared->finishRequested)
        return false;
    // The muxer fails the whole file on a time that does not increase.
    const int64_t pts = shared->sessionStart ? ticks(sourceTime) - *shared->sessionStart : -1;
    if (!buffer || !I420Converter::canConvert(*buffer) || pts < 0 || pts <= shared->lastPts
        || shared->queue.size() >= shared->queueCapacity) {
        ++shared->refused;
        return false;
    }
    shared->queue.push_back({ std::move(buffer), pts });
    shared->mostQueued = std::max(shared->mostQueued, shared->queue.size());
    shared->lastPts = pts;
    ++shared->appended;
    m_wake.notify_one();
    return true;
}

int64_t Writer::appendedFrameCount() const
{
    const auto shared = m_shared.lock();
    return shared->appended;
}

int64_t Writer::refusedFrameCount() const
{
    const auto shared = m_shared.lock();
    return shared->refused;
}

int64_t Writer::mostQueuedFrameCount() const
{
    const auto shared = m_shared.lock();
    return int64_t(shared->mostQueued);
}

void Writer::markInputFinished()
{
    const auto shared = m_shared.lock();
    shared->inputFinished = true;
}

void Writer::finishWriting()
{
    {
        const auto shared = m_shared.lock();
        if (m_status.load() != Status::writing || shared->finishRequested)
            return;
        shared->finishRequested = true;
        m_wake.notify_one();
    }
    stopEncoder();
}

void Writer::cancelWriting()
{
    Status before;
    int64_t taken;
    {
        const auto shared = m_shared.lock();
        before = m_status.load();
        if (before == Status::completed || before == Status::cancelled)
            return;
        shared->cancelRequested = true;
        shared->queue.clear();
        m_wake.notify_one();
        taken = shared->appended;
    }
    stopEncoder();
    closeFile();
    if ((before == Status::unknown || before == Status::writing) && taken == 0)
        QFile::remove(m_path);
    const auto shared = m_shared.lock();
    m_status.store(Status::cancelled);
}

std::optional<QString> Writer::error() const
{
    const auto shared = m_shared.lock();
    return shared->error;
}

std::optional<QString> Writer::regularCopyError() const
{
    const auto shared = m_shared.lock();
    return shared->regularCopyError;
}

void Writer::stopEncoder()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void Writer::closeFile()
{
    if (m_format && m_format->pb)
        avio_closep(&m_format->pb);
}

void Writer::run()
{
    for (;;) {
        if (fileDue() <= std::chrono::steady_clock::now() && !writeWhatIsDue())
            return;
        Job job;
        {
            auto shared = m_shared.lock();
            const auto woken = [&] {
                return !shared->queue.empty() || shared->finishRequested || shared->cancelRequested
                    || m_status.load() != Status::writing;
            };
            // A screen that does not change sends no frames, and one that
            // changes now and then would keep its last pictures in the muxer's
            // fragment until a second of them came: what was encoded goes to
            // the file once the oldest of it is old enough.
            const auto due = fileDue();
            if (due != std::chrono::steady_clock::time_point::max() && !m_wake.wait_until(shared.lock(), due, woken))
                continue;
            m_wake.wait(shared.lock(), woken);
            if (shared->cancelRequested || m_status.load() != Status::writing)
                return;
            if (shared->queue.empty()) {
                shared.lock().unlock();
                if (complete())
                    m_status.store(Status::completed);
                return;
            }
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
        }
        if (!encode(job))
            return;
    }
}

bool Writer::encode(Job& job)
{
    if (job.buffer->format() == PixelFormat::i420VideoRange && job.buffer->width() == m_encodedWidth
        && job.buffer->height() == m_encodedHeight)
        return encodeInPlace(job);
    const int result = av_frame_make_writable(m_frame);
    if (result < 0) {
        fail(avErrorText(result));
        return false;
    }
    I420Converter::Picture picture;
    for (int plane = 0; plane < 3; ++plane) {
        picture.planes[plane] = m_frame->data[plane];
        picture.strides[plane] = m_frame->linesize[plane];
    }
    picture.width = m_encodedWidth;
    picture.height = m_encodedHeight;
    const bool converted = m_converter.convert(*job.buffer, picture);
    // The capture's buffers are few; the next picture may need this one while x265 works.
    job.buffer.reset();
    if (!converted) {
        fail(QStringLiteral("The picture could not be converted for the encoder"));
        return false;
    }
    m_frame->pts = job.pts;
    return sendAndWrite(m_frame);
}

// A picture already in the encoder's layout goes to x265 as it is: the frame
// refers to the buffer, and x265 copies it into its own picture before
// avcodec_send_frame() returns, which lets go of the buffer.
bool Writer::encodeInPlace(Job& job)
{
    const PixelBuffer& picture = *job.buffer;
    auto* holder = new PixelBufferPtr(std::move(job.buffer));
    AVBufferRef* reference = av_buffer_create(
        const_cast<uint8_t*>(picture.planeData(0)), size_t(picture.planeData(2) + picture.planeSize(2) - picture.planeData(0)),
        [](void* opaque, uint8_t*) { delete static_cast<PixelBufferPtr*>(opaque); }, holder, AV_BUFFER_FLAG_READONLY);
    if (!reference) {
        delete holder;
        fail(avErrorText(AVERROR(ENOMEM)));
        return false;
    }
    m_input->buf[0] = reference;
    for (int plane = 0; plane < 3; ++plane) {
        m_input->data[plane] = const_cast<uint8_t*>(picture.planeData(plane));
        m_input->linesize[plane] = picture.bytesPerRow(plane);
    }
    describeEncoderPicture(*m_input, m_encodedWidth, m_encodedHeight);
    m_input->pts = job.pts;
    const bool sent = sendAndWrite(m_input);
    av_frame_unref(m_input);
    return sent;
}

bool Writer::sendAndWrite(AVFrame* frame)
{
    int result = avcodec_send_frame(m_codec, frame);
    if (result < 0) {
        fail(avErrorText(result));
        return false;
    }
    for (;;) {
        result = avcodec_receive_packet(m_codec, m_packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0) {
            fail(avErrorText(result));
            return false;
        }
        ++m_encoded;
        if (!writePacket(m_packet))
            return false;
    }
}

// Packets are written one behind, so that each one's duration reaches to the
// next frame and the last one's to the end of the session.
bool Writer::writePacket(AVPacket* packet)
{
    packet->stream_index = m_stream->index;
    av_packet_rescale_ts(packet, AVRational { 1, timescale }, m_stream->time_base);
    // The index, written first, starts the track at 0: a first frame after
    // that (a camera's after time zero) keeps its time as the offset of its
    // presentation from its decoding.
    if (!m_holding && !m_wroteFrame)
        packet->dts = 0;
    if (m_holding) {
        m_lastDuration = packet->pts - m_held->pts;
        // Decoding times follow on from the durations.
        if (!writeHeld(packet->dts - m_held->dts))
            return false;
    }
    av_packet_move_ref(m_held, packet);
    m_holding = true;
    m_heldSince = std::chrono::steady_clock::now();
    return true;
}

bool Writer::writeHeld(int64_t duration)
{
    m_held->duration = duration;
    m_lastWrittenPts = m_held->pts;
    // The muxer places a fragment where the one before it ended, which loses
    // the time of a first frame after zero, or after one whose duration was a
    // guess; told of a discontinuity, it takes the packet's own time.
    if (m_discontinuity) {
        m_discontinuity = false;
        const int flagged = av_opt_set(m_format->priv_data, "movflags", "+frag_discont", 0);
        if (flagged < 0) {
            fail(avErrorText(flagged));
            return false;
        }
    }
    const int result = av_write_frame(m_format, m_held);
    av_packet_unref(m_held);
    m_holding = false;
    m_unflushedSince = std::min(m_unflushedSince, m_heldSince);
    if (result < 0) {
        fail(avErrorText(result));
        return false;
    }
    m_wroteFrame = true;
    return true;
}

std::chrono::steady_clock::time_point Writer::fileDue() const
{
    const auto oldest = m_holding ? std::min(m_unflushedSince, m_heldSince) : m_unflushedSince;
    return oldest == std::chrono::steady_clock::time_point::max() ? oldest : oldest + fileDelay;
}

// What was encoded must not wait in the muxer's fragment or in the held
// packet for the pictures after it: a kill would lose pictures that may have
// been on screen for minutes. x265 holds none (see openEncoder()). The held
// packet waits for the next one, which gives its duration, unless it is due
// itself: then no picture came for half a second, and it gets one frame's
// duration for now (a guess longer than the time to the next picture would
// move that picture's time); the regular copy at the finish takes the
// durations from the times, so the finished movie does not keep it.
bool Writer::writeWhatIsDue()
{
    if (m_holding && std::chrono::steady_clock::now() - m_heldSince >= fileDelay) {
        if (!writeHeld(timescale / std::max(1, m_settings.expectedFrameRate)))
            return false;
        m_discontinuity = true;
    }
    m_unflushedSince = std::chrono::steady_clock::time_point::max();
    const int result = av_write_frame(m_format, nullptr);
    if (result < 0) {
        fail(avErrorText(result));
        return false;
    }
    return true;
}

bool Writer::complete()
{
    if (!sendAndWrite(nullptr))
        return false;
    if (!m_holding && !m_wroteFrame) {
        fail(QStringLiteral("No frame was written to the movie"));
        return false;
    }
    std::optional<int64_t> sessionEnd;
    {
        const auto shared = m_shared.lock();
        if (shared->sessionEnd && shared->sessionStart)
            sessionEnd = *shared->sessionEnd - *shared->sessionStart;
    }
    // The movie ends at the session's end, else the last frame lasts as long
    // as the one before it.
    const int64_t lastPts = m_holding ? m_held->pts : m_lastWrittenPts;
    const int64_t end = sessionEnd && *sessionEnd > lastPts
        ? *sessionEnd
        : lastPts + (m_lastDuration > 0 ? m_lastDuration : timescale / std::max(1, m_settings.expectedFrameRate));
    if (m_holding && !writeHeld(end - m_held->dts))
        return false;
    const int result = FragmentedMovie::writeTrailerAndClose(m_format);
    if (result < 0) {
        fail(avErrorText(result));
        return false;
    }
    // A file whose folder went away meanwhile was written into nothing.
    if (!m_identity || FileIdentity::of(m_localPath) != m_identity) {
        fail(QStringLiteral("The movie file was removed while it was being written"));
        return false;
    }
    makeRegular(end);
    return true;
}

// When the copy cannot be made (a full disk), the fragmented movie stays: it
// holds every frame and plays as it is.
void Writer::makeRegular(int64_t end)
{
    const QString name = QFileInfo(m_path).fileName();
    QElapsedTimer took;
    took.start();
    if (auto error = FragmentedMovie::makeRegular(m_path, end)) {
        qCWarning(ffmpegLog).noquote() << name << "could not be made a regular movie; it stays fragmented:" << *error;
        const auto shared = m_shared.lock();
        shared->regularCopyError = std::move(error);
        return;
    }
    qCInfo(ffmpegLog).noquote() << name << "was made a regular movie in" << took.elapsed() << "ms";
}

}

namespace FFmpegMovieWriter {

MovieWriterRef create(const QString& path)
{
    return std::make_shared<Writer>(path);
}

MovieWriterFactory factory()
{
    return [](const QString& path) { return create(path); };
}

bool removeAbandonedFiles(const QString& movie)
{
    return FragmentedMovie::removeAbandonedCopy(movie);
}

}
