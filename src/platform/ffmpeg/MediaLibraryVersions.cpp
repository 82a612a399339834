/*
 * Builds one line of text from the version numbers and strings the libraries report themselves.
 */
#include "platform/ffmpeg/MediaLibraryVersions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <x265.h>

namespace {
// Unpacks FFmpeg's version integer, major << 16 | minor << 8 | micro: 3940198 (0x3C1F66) becomes
// "60.31.102".
QString libraryVersion(unsigned version)
{
    return QStringLiteral("%1.%2.%3").arg(AV_VERSION_MAJOR(version)).arg(AV_VERSION_MINOR(version)).arg(AV_VERSION_MICRO(version));
}
}

QString mediaLibraryVersions()
{
    return QStringLiteral("FFmpeg %1 (libavcodec %2, libavformat %3), x265 %4")
        .arg(QString::fromUtf8(av_version_info()), libraryVersion(avcodec_version()),
             libraryVersion(avformat_version()), QString::fromUtf8(x265_version_str));
}
