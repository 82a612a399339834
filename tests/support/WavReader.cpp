/*
 * Reads the whole file into memory, checks the RIFF header and walks the chunks until it meets the
 * sample data. Each early return hands back what was filled in so far with valid still false, so
 * callers must look at that flag first.
 */
#include "support/WavReader.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace testing_support {

namespace {

uint32_t le32(const QByteArray& bytes, qsizetype at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

}

WavContents readWav(const QString& path)
{
    WavContents wav;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return wav;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || bytes.left(4) != "RIFF" || bytes.mid(8, 4) != "WAVE"
        || le32(bytes, 4) != static_cast<uint32_t>(bytes.size() - 8))
        return wav;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = le32(bytes, at + 4);
        const qsizetype body = at + 8;
        if (body + size > bytes.size())
            return wav;
        if (id == "fmt ") {
            wav.format = static_cast<uint8_t>(bytes[body]) | (static_cast<uint8_t>(bytes[body + 1]) << 8);
            wav.channels = static_cast<uint8_t>(bytes[body + 2]);
            wav.sampleRate = static_cast<int>(le32(bytes, body + 4));
            wav.bitsPerSample = static_cast<uint8_t>(bytes[body + 14]);
        } else if (id == "data") {
            // Channels are still 0 if no format chunk came first, which rejects the file. The data
            // must also be the last chunk and hold whole frames: 16 bytes in stereo are 2 frames,
            // whose left samples lie at offsets 0 and 8.
            if (wav.channels < 1 || wav.bitsPerSample != 32 || size % (4 * wav.channels) != 0
                || body + size != bytes.size())
                return wav;
            wav.frames = size / (4 * wav.channels);
            wav.left.resize(static_cast<size_t>(wav.frames));
            for (int64_t i = 0; i < wav.frames; ++i)
                std::memcpy(&wav.left[static_cast<size_t>(i)], bytes.constData() + body + i * 4 * wav.channels, 4);
            wav.valid = true;
            return wav;
        }
        // Chunks start at even offsets, so an odd size is followed by one padding byte.
        at = body + size + (size & 1);
    }
    return wav;
}

}
