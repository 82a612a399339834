#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <QString>

// FFmpeg's own words for one of its error codes.
inline QString avErrorText(int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return QString::fromUtf8(text);
}
