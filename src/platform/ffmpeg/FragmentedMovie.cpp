#include "platform/ffmpeg/FragmentedMovie.h"
#include "platform/ffmpeg/AVErrorText.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString copyPrefix = QStringLiteral(".");
const QString copySuffix = QStringLiteral(".finishing");

QString copyPath(const QString& movie)
{
    const QFileInfo info(movie);
    return info.dir().filePath(copyPrefix + info.fileName() + copySuffix);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// An open file descriptor, closed (and so unlocked) at the end.
struct Descriptor {
    int fd = -1;
    Descriptor(const QByteArray& path, int flags, mode_t mode = 0)
        : fd(::open(path.constData(), flags | O_CLOEXEC, mode))
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // The path still names the file this descriptor holds.
    bool isAt(const QByteArray& path) const
    {
        struct stat opened { }, named { };
        return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino;
    }
};

struct Input {
    AVFormatContext* context = nullptr;
    ~Input() { avformat_close_input(&context); }
};

struct Output {
    AVFormatContext* context = nullptr;
    ~Output()
    {
        if (context && context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

struct Packet {
    AVPacket* packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};

}

namespace FragmentedMovie {

void addMuxerOptions(AVDictionary** options)
{
    av_dict_set(options, "movflags", "frag_keyframe+empty_moov", 0);
    av_dict_set_int(options, "frag_duration", 1'000'000, 0); // microseconds
}

int writeTrailerAndClose(AVFormatContext* format)
{
    int result = av_write_trailer(format);
    if (result >= 0 && format->pb->error < 0)
        result = format->pb->error;
    const int closed = avio_closep(&format->pb);
    return result < 0 ? result : closed;
}

std::optional<QString> remux(const QString& fragmented, const QString& regular, int64_t end)
{
    const QByteArray source = QFile::encodeName(fragmented);
    const QByteArray destination = QFile::encodeName(regular);
    Input input;
    int result = avformat_open_input(&input.context, source.constData(), nullptr, nullptr);
    if (result < 0)
        return avErrorText(result);
    result = avformat_find_stream_info(input.context, nullptr);
    if (result < 0)
        return avErrorText(result);
    if (input.context->nb_streams != 1 || input.context->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return QStringLiteral("The movie does not have exactly one video track");
    const AVStream* in = input.context->streams[0];

    Output output;
    result = avformat_alloc_output_context2(&output.context, nullptr, "mov", destination.constData());
    if (result < 0 || !output.context)
        return avErrorText(result);
    AVStream* out = avformat_new_stream(output.context, nullptr);
    if (!out)
        return avErrorText(AVERROR(ENOMEM));
    result = avcodec_parameters_copy(out->codecpar, in->codecpar);
    if (result < 0)
        return avErrorText(result);
    out->time_base = in->time_base;
    out->avg_frame_rate = in->avg_frame_rate;
    result = avio_open(&output.context->pb, destination.constData(), AVIO_FLAG_WRITE);
    if (result < 0)
        return avErrorText(result);
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "movie_timescale", in->time_base.den, 0);
    av_dict_set_int(&options, "video_track_timescale", in->time_base.den, 0);
    result = avformat_write_header(output.context, &options);
    av_dict_free(&options);
    if (result < 0)
        return avErrorText(result);

    // The demuxer's packet durations of a fragmented movie are not the stored
    // ones, and the last stored one may have been a guess; the times are right.
    // Each packet is written once the next one gives its duration, and the
    // last one lasts to the given end.
    Packet packet, held;
    if (!packet.packet || !held.packet)
        return avErrorText(AVERROR(ENOMEM));
    bool holding = false;
    // Nothing is reordered, so every decoding time is the presentation time;
    // the fragmented movie's first frame may say otherwise (see the writer).
    const auto writeHeld = [&](int64_t duration) {
        held.packet->dts = held.packet->pts;
        held.packet->duration = duration;
        held.packet->stream_index = 0;
        held.packet->pos = -1;
        av_packet_rescale_ts(held.packet, in->time_base, out->time_base);
        const int written = av_write_frame(output.context, held.packet);
        av_packet_unref(held.packet);
        holding = false;
        return written;
    };
    for (;;) {
        result = av_read_frame(input.context, packet.packet);
        if (result == AVERROR_EOF)
            break;
        if (result < 0)
            return avErrorText(result);
        if (holding) {
            result = writeHeld(packet.packet->pts - held.packet->pts);
            if (result < 0) {
                av_packet_unref(packet.packet);
                return avErrorText(result);
            }
        }
        av_packet_move_ref(held.packet, packet.packet);
        holding = true;
    }
    if (holding) {
        const int64_t duration = end > held.packet->pts ? end - held.packet->pts : held.packet->duration;
        result = writeHeld(duration);
        if (result < 0)
            return avErrorText(result);
    }
    result = writeTrailerAndClose(output.context);
    if (result < 0)
        return avErrorText(result);
    return std::nullopt;
}

// The copy is locked from before it has content until it has its final name:
// a lock that can be taken tells the copy of a process that died.
std::optional<QString> makeRegular(const QString& movie, int64_t end)
{
    const QString copy = copyPath(movie);
    const QByteArray copyName = QFile::encodeName(copy);
    const QByteArray movieName = QFile::encodeName(movie);
    // Another process may remove an abandoned copy of the same name between
    // its creation and the lock; the file locked must be the one named.
    std::optional<Descriptor> locked;
    for (int attempt = 0; attempt < 3 && !locked; ++attempt) {
        locked.emplace(copyName, O_WRONLY | O_CREAT | O_NOFOLLOW, 0644);
        if (locked->fd < 0)
            return systemError(errno);
        if (::flock(locked->fd, LOCK_EX | LOCK_NB) != 0)
            return systemError(errno);
        if (!locked->isAt(copyName))
            locked.reset();
    }
    if (!locked)
        return QStringLiteral("The copy of the movie was removed while it was being made");
    const auto failed = [&](const QString& error) {
        ::unlink(copyName.constData());
        return error;
    };
    if (auto error = remux(movie, copy, end))
        return failed(*error);
    if (::fsync(locked->fd) != 0)
        return failed(systemError(errno));
    if (::rename(copyName.constData(), movieName.constData()) != 0)
        return failed(systemError(errno));
    const Descriptor folder(QFile::encodeName(QFileInfo(movie).absolutePath()), O_RDONLY | O_DIRECTORY);
    // The rename is done: the movie is regular even if the folder's flush fails.
    if (folder.fd >= 0)
        ::fsync(folder.fd);
    return std::nullopt;
}

bool removeAbandonedCopy(const QString& movie)
{
    struct stat named { };
    if (::lstat(QFile::encodeName(movie).constData(), &named) != 0 || !S_ISREG(named.st_mode))
        return false;
    const QByteArray path = QFile::encodeName(copyPath(movie));
    // Not blocking: a pipe of that name would wait for a writer.
    const Descriptor copy(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat opened { };
    if (copy.fd < 0 || ::fstat(copy.fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        return false;
    if (::flock(copy.fd, LOCK_EX | LOCK_NB) != 0 || !copy.isAt(path))
        return false;
    return ::unlink(path.constData()) == 0;
}

}
