// Debian's test recording through the audio feed, the transcription service
// and pocketsphinx, as the mixer would deliver it.
#include "services/SpeechTranscriptionService.h"

#include "platform/AudioConverter.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// The recording ("go forward ten meters", 16 kHz) as 48 kHz mixer buffers of 480 frames.
std::vector<AudioBufferPtr> testRecordingAt48kHz()
{
    // If the file cannot be opened or converted, the list stays empty and the test's size check
    // fails.
    QFile file(QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The file is read as bare 16-bit samples with no header; halving the size drops an odd last
    // byte.
    std::vector<float> mono(static_cast<size_t>(bytes.size() / 2));
    for (size_t i = 0; i < mono.size(); ++i) {
        int16_t sample;
        // Copied byte by byte, as the data need not be aligned for int16_t. The byte order is
        // taken to be the machine's own.
        std::memcpy(&sample, bytes.constData() + 2 * i, 2);
        // Maps -32768 to 32767 onto -1.0 up to just below 1.0.
        mono[i] = sample / 32768.0f;
    }
    const auto upsampler = makeAudioConverter(16000, { 48000, SpeechAudioFormat::Sample::float32 });
    SpeechAudioBuffer upsampled;
    const int64_t frames = static_cast<int64_t>(mono.size());
    // Going from 16 to 48 kHz triples the frames; 64 more are allowed for.
    if (!upsampler || !upsampler->convert(mono.data(), frames, frames * 3 + 64, upsampled))
        return {};
    std::vector<AudioBufferPtr> buffers;
    for (size_t at = 0; at < upsampled.floats.size(); at += 480) {
        // The last buffer may be shorter than 480 frames.
        const size_t n = std::min<size_t>(480, upsampled.floats.size() - at);
        auto buffer = std::make_shared<AudioBuffer>(static_cast<int64_t>(n));
        std::copy_n(upsampled.floats.begin() + static_cast<long>(at), n, buffer->channel(0));
        std::copy_n(upsampled.floats.begin() + static_cast<long>(at), n, buffer->channel(1));
        buffers.push_back(buffer);
    }
    return buffers;
}

TEST(SpeechTranscription, TestRecordingBecomesOneTimedSegment)
{
    const std::vector<AudioBufferPtr> buffers = testRecordingAt48kHz();
    // More than 250 buffers of 10 ms: at least 2.5 s of sound.
    ASSERT_GT(buffers.size(), 250u);

    SpeechTranscriptionService service; // pocketsphinx with the installed models
    std::mutex mutex;
    QList<TranscriptSegment> segments;
    QStringList live;
    service.setOnFinal([&](TranscriptSegment segment) {
        std::lock_guard lock(mutex);
        segments << segment;
    });
    service.setOnVolatile([&](QString text) {
        std::lock_guard lock(mutex);
        live << text;
    });

    const QList<SpeechLocale> locales = testing_support::await(service.supportedLocales());
    ASSERT_EQ(locales, QList<SpeechLocale> { { "en-US" } });
    // The bare "en" has to resolve to en-US, the one locale on offer.
    testing_support::await(service.prepare({ "en" }));
    testing_support::await(service.start({ "en" }));
    // Starts one second into the recording's time line.
    int64_t frame = 48000;
    // Each time stamp comes from the frames sent so far, so the buffers join without gaps or
    // rounding drift.
    for (const AudioBufferPtr& buffer : buffers) {
        service.append(buffer, static_cast<double>(frame) / 48000.0);
        frame += buffer->frameCount();
    }
    testing_support::await(service.stop());

    std::lock_guard lock(mutex);
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(segments[0].original, "go forward ten meters");
    // Times include the one-second offset: speech begins about 0.5 s into the recording and must
    // end by 2.8 s into it.
    EXPECT_NEAR(segments[0].start, 1.5, 0.15);
    EXPECT_GT(segments[0].end, 3.0);
    EXPECT_LE(segments[0].end, 1.0 + 2.8);
    ASSERT_FALSE(live.isEmpty());
    // The session closes by clearing the preview.
    EXPECT_EQ(live.last(), QString());
    EXPECT_TRUE(live.contains("go forward ten meters")) << live.join('|').toStdString();
}

}
