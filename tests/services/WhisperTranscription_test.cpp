// The transcription service on whisper, fed as the mixer feeds it (48 kHz
// stereo buffers of 10 ms on the recording's time line), on a model with the
// base model's cost and random weights: the words are meaningless, the
// timing and the ending are not.
#include "services/SpeechTranscriptionService.h"

#include "platform/speech/WhisperRecognizer.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "support/WhisperTestModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

// A model cut short on the disk (a download or a copy that broke off): whisper
// cannot load it.
class DamagedWhisperModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile file(whisperTestModelPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        model = file.readAll();
        ASSERT_TRUE(folder.isValid());
        QFile damaged(modelPath());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(model.left(10'000'000));
    }

    SpeechModelFile servedFrom(const QUrl& url) const
    {
        return { QStringLiteral("ggml-base-q5_1.bin"), model.size(),
                 QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex(), url };
    }
    QString modelPath() const { return folder.filePath(QStringLiteral("ggml-base-q5_1.bin")); }
    QStringList setAside() const
    {
        return QDir(folder.path()).entryList({ QStringLiteral("ggml-base-q5_1.bin.corrupt-*") }, QDir::Files);
    }

    QByteArray model;
    QTemporaryDir folder;
};

TEST_F(DamagedWhisperModelTest, IsSetAsideAndFetchedAgainOnTheSameStart)
{
    LocalHttpServer server({ model });
    SpeechTranscriptionService service(std::make_shared<WhisperRecognizer>(servedFrom(server.url()), folder.path()));
    QList<double> progress;
    service.setOnModelProgress([&](double fraction) { progress << fraction; });

    // A file in place counts as installed until it is loaded.
    testing_support::await(service.prepare({ "en-US" }));
    EXPECT_EQ(server.requests(), 0);
    testing_support::await(service.start({ "en-US" }));
    testing_support::await(service.stop());

    EXPECT_EQ(server.requests(), 1);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    QFile fetched(modelPath());
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fetched.readAll() == model) << "the model in place is the one served, whole";
    const QStringList aside = setAside();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QFileInfo(folder.filePath(aside.first())).size(), 10'000'000) << "the damaged file is kept as it was";
}

TEST_F(DamagedWhisperModelTest, FailsTheStartWithTheDownloadsErrorWhenNoneCanBeMade)
{
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:9/ggml-base-q5_1.bin"));
    SpeechTranscriptionService service(std::make_shared<WhisperRecognizer>(servedFrom(nowhere), folder.path()));
    try {
        testing_support::await(service.start({ "en-US" }));
        FAIL() << "started without a model";
    } catch (const SpeechTranscriptionError& error) {
        EXPECT_EQ(error.kind(), SpeechTranscriptionError::Kind::modelUnavailable);
        EXPECT_TRUE(error.text().en.startsWith(QStringLiteral("Could not download the speech model (")))
            << error.text().en.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(modelPath()));
    EXPECT_EQ(setAside().size(), 1);
}

}
