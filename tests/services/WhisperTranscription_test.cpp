// The transcription service on whisper, fed as the mixer feeds it (48 kHz
// stereo buffers of 10 ms on the recording's time line), on a model with the
// base model's cost and random weights: the words are meaningless, the
// timing and the ending are not.
#include "services/SpeechTranscriptionService.h"

#include "platform/speech/WhisperRecognizer.h"
#include "support/TestSupport.h"
#include "support/WhisperTestModel.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

TEST(WhisperTranscription, SpeechBecomesSegmentsOnTheRecordingsTimeLine)
{
    ASSERT_FALSE(whisperTestModelPath().isEmpty());
    const QFileInfo model(whisperTestModelPath());
    // A model in place is used as it is: the address leads nowhere.
    auto recognizer = std::make_shared<WhisperRecognizer>(
        SpeechModelFile { model.fileName(), 0, {}, QUrl("http://127.0.0.1:9/none") }, model.path());
    std::mutex mutex;
    QList<TranscriptSegment> segments;
    QStringList live;
    SpeechTranscriptionService service(recognizer, std::chrono::minutes(10));
    service.setOnFinal([&](TranscriptSegment segment) {
        std::lock_guard lock(mutex);
        segments << segment;
    });
    service.setOnVolatile([&](QString text) {
        std::lock_guard lock(mutex);
        live << text;
    });

    testing_support::await(service.prepare({ "zh-TW" }));
    testing_support::await(service.start({ "zh-TW" }));
    // Quiet from 10.0 s, a buzz from 11.0 s to 14.0 s, quiet again to 15.5 s.
    for (int block = 0; block < 550; ++block) {
        const double time = 10.0 + block * 0.01;
        auto buffer = std::make_shared<AudioBuffer>(480);
        for (int i = 0; i < 480; ++i) {
            const double t = time + i / 48000.0;
            const float v = (t >= 11.0 && t < 14.0) ? static_cast<float>(0.2 * std::sin(2 * M_PI * 180 * t)) : 0.0f;
            buffer->channel(0)[i] = v;
            buffer->channel(1)[i] = v;
        }
        service.append(buffer, time);
    }
    // The random words carry no sentence end: the text becomes segments when
    // the stop flushes it. The stop waits for every decode, however loaded the machine.
    testing_support::await(service.stop());

    std::lock_guard lock(mutex);
    ASSERT_FALSE(segments.isEmpty());
    EXPECT_GE(segments.first().start, 10.7);
    EXPECT_LT(segments.first().start, 14.0);
    EXPECT_LE(segments.last().end, 10.8 + 30.0);
    EXPECT_GE(live.size(), 2);
    EXPECT_EQ(live.last(), QString());
}

}
