#include "support/MovieFileReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <QByteArray>
#include <QFile>

namespace {
uint32_t movieHeaderTimescale(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf("mvhd");
    if (at < 0 || at + 20 > bytes.size())
        return 0;
    // Box type, then version and flags, creation and modification times.
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + at + 4 + 4 + 8);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

QString name(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}
}

MovieFileInfo MovieFileInfo::read(const QString& path)
{
    MovieFileInfo movie;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return movie;
    avformat_find_stream_info(format, nullptr);
    if (format->nb_streams != 1) {
        avformat_close_input(&format);
        return movie;
    }
    movie.opened = true;
    const AVStream* stream = format->streams[0];
    const AVCodecParameters* par = stream->codecpar;
    movie.codec = name(avcodec_get_name(par->codec_id));
    movie.codecTag = par->codec_tag;
    movie.timeBaseNum = stream->time_base.num;
    movie.timeBaseDen = stream->time_base.den;
    movie.width = par->width;
    movie.height = par->height;
    movie.primaries = name(av_color_primaries_name(par->color_primaries));
    movie.transfer = name(av_color_transfer_name(par->color_trc));
    movie.matrix = name(av_color_space_name(par->color_space));
    movie.range = name(av_color_range_name(par->color_range));
    movie.duration = stream->duration;
    movie.movieTimescale = movieHeaderTimescale(path);

    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, par);
    avcodec_open2(codec, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto takeFrames = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            const int x = frame->width / 2, y = frame->height / 2;
            movie.centreLuma.push_back(frame->data[0][y * frame->linesize[0] + x]);
            if (movie.decodedFrames++ == 0) {
                movie.firstY = movie.centreLuma.back();
                movie.firstCb = frame->data[1][y / 2 * frame->linesize[1] + x / 2];
                movie.firstCr = frame->data[2][y / 2 * frame->linesize[2] + x / 2];
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        movie.pts.push_back(packet->pts);
        movie.dts.push_back(packet->dts);
        movie.keyFrames.push_back(packet->flags & AV_PKT_FLAG_KEY);
        avcodec_send_packet(codec, packet);
        takeFrames();
        av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    takeFrames();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return movie;
}
