/*
 * Writes WAV files through WavFile and checks the raw header bytes, and for the long file also
 * what ffprobe and ffmpeg read from it. Both tests expect 94 bytes before the samples, whether the
 * file ends up as RIFF or RF64. Each closes the file before reading it back.
 */
#include "platform/wav/WavFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>

namespace {

// Failures are EXPECTs because ASSERT cannot be used in a function that returns a value, so the
// caller still gets whatever was printed.
QByteArray output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

}

// A four-hour recording passes 4 GiB; the file must then be RF64 so that its
// sizes do not wrap. The middle is left as a hole so that no disk space is used.
TEST(WavFile, GrowsIntoRF64PastFourGiB)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.wav");
    // 691,200,000 stereo frames of 8 bytes make 5,529,600,000 bytes, past the 4,294,967,296 a
    // 32-bit size can count.
    constexpr int64_t fourHours = 4LL * 3600 * 48000;
    const float tail[4] = { 0.25f, -0.25f, 0.5f, -0.5f };
    {
        WavFile file(path, 2);
        file.skipForTesting(fourHours - 2);
        // Left is 0.25, -0.25 and right is 0.5, -0.5; interleaved they read back as 0.25, 0.5,
        // -0.25, -0.5.
        file.append(tail, tail + 2, 2);
        EXPECT_EQ(file.frames(), fourHours);
        EXPECT_FALSE(file.close());
    }
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.read(4), QByteArray("RF64"));
    EXPECT_EQ(raw.size(), 94 + fourHours * 8);

    const QString probe = QString::fromUtf8(output("ffprobe", { "-v", "error", "-show_entries", "stream=codec_name,channels,duration_ts", "-of", "default=noprint_wrappers=1", path }))
                              .trimmed();
    EXPECT_EQ(probe, QStringLiteral("codec_name=pcm_f32le\nchannels=2\nduration_ts=%1").arg(fourHours));

    // The last frames read back where they were written, after the 4 GiB mark.
    const QByteArray end = output("ffmpeg", { "-v", "error", "-ss", "14399.9999", "-i", path, "-f", "f32le", "-" });
    // The seek lands 0.1 ms before the end, about five frames, so the last two (16 bytes) are
    // taken from the back.
    ASSERT_GE(end.size(), 16);
    float last[4];
    std::memcpy(last, end.constData() + end.size() - 16, 16);
    EXPECT_EQ(last[0], 0.25f);
    EXPECT_EQ(last[1], 0.5f);
    EXPECT_EQ(last[2], -0.25f);
    EXPECT_EQ(last[3], -0.5f);
}

TEST(WavFile, ShortFileStaysPlainRiff)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("short.wav");
    const float left[3] = { 0.1f, 0.2f, 0.3f };
    WavFile file(path, 1);
    file.append(left, nullptr, 3);
    EXPECT_FALSE(file.close());
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
    EXPECT_EQ(bytes.mid(12, 4), QByteArray("JUNK"));
    EXPECT_EQ(bytes.size(), 94 + 12);
    const uint32_t riffSize = qFromLittleEndian<quint32>(bytes.mid(4, 4).constData());
    const uint32_t dataSize = qFromLittleEndian<quint32>(bytes.mid(90, 4).constData());
    // The RIFF size leaves out its own 8-byte chunk header: 94 - 8 + 12 = 98.
    EXPECT_EQ(riffSize, 94u - 8 + 12);
    EXPECT_EQ(dataSize, 12u);
}
