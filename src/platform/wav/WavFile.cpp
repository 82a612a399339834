/*
 * Writes float samples behind a 94-byte header that is rebuilt whole from the frame count whenever
 * it is rewritten. Samples go out at the descriptor's file position, while header rewrites go to
 * offset 0 without moving that position, so the next append still lands at the end of the data.
 * close() rewrites the header a last time before it gives up the descriptor.
 */
#include "platform/wav/WavFile.h"

#include "platform/PlatformError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// RIFF 12 + JUNK (ds64 room) 36 + fmt 26 + fact 12 + data header 8.
constexpr size_t headerSize = 94;
constexpr size_t riffSizeOffset = 4;
constexpr size_t junkOffset = 12;
constexpr size_t factLengthOffset = 82;
constexpr size_t dataSizeOffset = 90;
constexpr uint16_t ieeeFloat = 3;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

void put16(unsigned char* at, uint16_t value)
{
    at[0] = value & 0xff;
    at[1] = value >> 8;
}

// Lowest byte first, as RIFF requires: 94 becomes 5e 00 00 00.
void put32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (value >> (8 * i)) & 0xff;
}

void put64(unsigned char* at, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = (value >> (8 * i)) & 0xff;
}

// Goes on after short writes until all bytes are out. A negative offset means the current file
// position. On false, errno holds the cause, and part of the data may already be in the file.
bool writeAll(int fd, const void* data, size_t size, off_t at)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = at < 0 ? ::write(fd, bytes, size) : ::pwrite(fd, bytes, size, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
        if (at >= 0)
            at += n;
    }
    return true;
}

void fillHeader(unsigned char* h, int channels, uint64_t frames)
{
    const uint32_t blockAlign = static_cast<uint32_t>(channels) * 4;
    const uint64_t dataBytes = frames * blockAlign;
    // The RIFF size leaves out the first 8 bytes of the file. For 1000 stereo frames blockAlign is
    // 8, dataBytes 8000 and riffBytes 86 + 8000 = 8086.
    const uint64_t riffBytes = headerSize - 8 + dataBytes;
    const bool rf64 = riffBytes > UINT32_MAX;

    std::memset(h, 0, headerSize);
    std::memcpy(h, rf64 ? "RF64" : "RIFF", 4);
    put32(h + riffSizeOffset, rf64 ? UINT32_MAX : static_cast<uint32_t>(riffBytes));
    std::memcpy(h + 8, "WAVE", 4);
    unsigned char* c = h + junkOffset;
    std::memcpy(c, rf64 ? "ds64" : "JUNK", 4);
    // 28 bytes fit the ds64 body exactly: three 64-bit counts and a 32-bit table length. Readers
    // skip the JUNK chunk of the same size, so changing to RF64 moves no samples.
    put32(c + 4, 28);
    if (rf64) {
        put64(c + 8, riffBytes);
        put64(c + 16, dataBytes);
        put64(c + 24, frames);
        // c + 32: no table entries
    }
    c = h + 48;
    std::memcpy(c, "fmt ", 4);
    put32(c + 4, 18);
    put16(c + 8, ieeeFloat);
    put16(c + 10, static_cast<uint16_t>(channels));
    put32(c + 12, audioSampleRate);
    put32(c + 16, audioSampleRate * blockAlign);
    put16(c + 20, static_cast<uint16_t>(blockAlign));
    put16(c + 22, 32);
    // The length of the format extension, which is empty. This field makes the chunk body 18 bytes
    // instead of 16.
    put16(c + 24, 0);
    c = h + 74;
    std::memcpy(c, "fact", 4);
    put32(c + 4, 4);
    put32(h + factLengthOffset, rf64 ? UINT32_MAX : static_cast<uint32_t>(frames));
    std::memcpy(h + 86, "data", 4);
    put32(h + dataSizeOffset, rf64 ? UINT32_MAX : static_cast<uint32_t>(dataBytes));
}

}

WavFile::WavFile(const QString& path, int channels)
    : m_channels(channels)
{
    m_fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0)
        throw PlatformError(QStringLiteral("Orvane.File"), errno, systemError(errno));
    unsigned char header[headerSize];
    fillHeader(header, m_channels, 0);
    if (!writeAll(m_fd, header, headerSize, -1)) {
        // Saved first, because ::close may change errno.
        const int code = errno;
        ::close(m_fd);
        m_fd = -1;
        throw PlatformError(QStringLiteral("Orvane.File"), code, systemError(code));
    }
}

WavFile::~WavFile()
{
    if (m_fd >= 0)
        (void)close();
}

std::optional<QString> WavFile::append(const float* left, const float* right, int64_t frames)
{
    // m_interleaved has room for maxBlockFrames pairs; frames beyond that are not written or
    // counted.
    if (frames > maxBlockFrames)
        frames = maxBlockFrames;
    const float* data = left;
    if (m_channels == 2) {
        for (int64_t i = 0; i < frames; ++i) {
            m_interleaved[2 * i] = left[i];
            m_interleaved[2 * i + 1] = right[i];
        }
        data = m_interleaved;
    }
    // The file is little-endian, as is every machine this runs on.
    if (!writeAll(m_fd, data, static_cast<size_t>(frames) * m_channels * sizeof(float), -1)) {
        // Read before writeHeader(), whose own calls may change errno.
        const QString failure = systemError(errno);
        // What was written before stays countable even if the process ends now.
        (void)writeHeader();
        return failure;
    }
    m_frames += frames;
    if (m_frames - m_headerFrames >= audioSampleRate)
        return writeHeader();
    return std::nullopt;
}

std::optional<QString> WavFile::writeHeader()
{
    unsigned char header[headerSize];
    fillHeader(header, m_channels, static_cast<uint64_t>(m_frames));
    if (!writeAll(m_fd, header, headerSize, 0))
        return systemError(errno);
    m_headerFrames = m_frames;
    return std::nullopt;
}

std::optional<QString> WavFile::close()
{
    std::optional<QString> failure = writeHeader();
    // The descriptor is closed even when the header could not be written, and the earlier failure
    // is the one reported.
    if (::close(m_fd) != 0 && !failure)
        failure = systemError(errno);
    m_fd = -1;
    return failure;
}

void WavFile::skipForTesting(int64_t frames)
{
    m_frames += frames;
    // Seeking alone does not lengthen the file, so ftruncate extends it to the new position. The
    // gap reads as zeros, which are silent float samples.
    const off_t end = ::lseek(m_fd, static_cast<off_t>(frames) * m_channels * 4, SEEK_CUR);
    if (end >= 0)
        (void)::ftruncate(m_fd, end);
}
