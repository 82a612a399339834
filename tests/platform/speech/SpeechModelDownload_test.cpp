// Downloading the speech model from a local server: the file appears only
// whole and checked, and every failure leaves nothing behind.
#include "platform/speech/SpeechModelFile.h"

#include "platform/logging/LogFile.h"
#include "platform/speech/WhisperRecognizer.h"
#include "support/FileSizeLimit.h"
#include "support/LocalHttpServer.h"
#include "support/WhisperTestModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An unreadable file gives an empty array instead of an error here; the size check in SetUp() then
// fails the test.
QByteArray testModelBytes()
{
    QFile file(whisperTestModelPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Derives the size and checksum from the bytes themselves, so a server sending the same bytes
// meets the description. Tests that want a failure change one field afterwards. The file name is
// fixed, whatever the content.
SpeechModelFile describing(const QByteArray& bytes, const QUrl& url)
{
    return { QStringLiteral("ggml-base-q5_1.bin"), bytes.size(),
             QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), url };
}

class SpeechModelDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Fatal, so no test body runs on an empty or tiny model. The full-disk test needs a body
        // well above its 4 MiB limit.
        ASSERT_GT(model.size(), 50'000'000);
    }

    // Nothing in the fixture creates this subfolder: the download has to make it, and one test
    // puts a plain file in its place.
    QString modelFolder() const { return folder.filePath("models"); }
    // Hidden files are listed too, so that a partial file under a dotted name would count as left
    // behind. A folder that does not exist gives an empty list as well.
    QStringList leftInFolder() const { return QDir(modelFolder()).entryList(QDir::Files | QDir::Hidden); }

    // Runs a download that must fail and hands back its reason, checking on the way that the error
    // names the target path, the address and some detail. If nothing is thrown, it records a
    // failure and returns a zero-valued reason, so the caller's own comparison still runs.
    SpeechModelUnavailable::Reason failingReason(const SpeechModelFile& file, const SpeechModelDownloadPace& pace = {})
    {
        try {
            downloadSpeechModel(file, modelFolder(), {}, pace);
        } catch (const SpeechModelUnavailable& failure) {
            EXPECT_EQ(failure.path(), QDir(modelFolder()).filePath("ggml-base-q5_1.bin"));
            EXPECT_EQ(failure.url(), file.url.toString());
            EXPECT_FALSE(failure.detail().isEmpty());
            return failure.reason();
        }
        ADD_FAILURE() << "the download did not fail";
        return {};
    }

    QTemporaryDir folder;
    const QByteArray model = testModelBytes();
};

TEST(SpeechModelFile, TheModelComesOverHttpsWhichThisQtSpeaks)
{
    const SpeechModelFile model = SpeechModelFile::whisperBase();
    EXPECT_EQ(model.url.scheme(), "https");
    EXPECT_EQ(model.url.fileName(), model.fileName);
    // SHA-256 has 32 bytes, so 64 hex digits.
    EXPECT_EQ(model.sha256.size(), 64);
    EXPECT_TRUE(QSslSocket::supportsSsl()) << "Qt's TLS backend is missing";
}

TEST_F(SpeechModelDownloadTest, DownloadsWithProgressAndTheModelThenLoads)
{
    LocalHttpServer server({ model });
    WhisperRecognizer recognizer(describing(model, server.url()), modelFolder());
    const std::unique_ptr<SpeechAssetRequest> request = recognizer.assetInstallationRequest({ "zh-TW" });
    ASSERT_NE(request, nullptr);
    QList<double> progress;
    request->downloadAndInstall([&](double fraction) { progress << fraction; });

    ASSERT_GE(progress.size(), 2);
    // Looks for a neighbour pair where the earlier value is greater than or equal to the later
    // one. Finding none means strictly rising progress: 0.2, 0.5, 1.0 passes, while 0.5, 0.5
    // fails.
    EXPECT_TRUE(std::adjacent_find(progress.begin(), progress.end(), std::greater_equal<>()) == progress.end());
    EXPECT_GT(progress.first(), 0.0);
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_EQ(leftInFolder(), QStringList { "ggml-base-q5_1.bin" });
    QFile downloaded(recognizer.modelPath());
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, so a mismatch does not print two models of over 50 MB.
    EXPECT_TRUE(downloaded.readAll() == model);

    // In place now: used as it is, without the network.
    EXPECT_EQ(recognizer.assetInstallationRequest({ "zh-TW" }), nullptr);
    auto analyzer = recognizer.makeAnalyzer({ "zh-TW" });
    EXPECT_NO_THROW(analyzer->prepareToAnalyze({ 16000, SpeechAudioFormat::Sample::float32 }));
    // Still the single request of the download: neither asking again nor loading the model went
    // back to the server.
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(SpeechModelDownloadTest, FollowsARedirect)
{
    LocalHttpServer server({ model, -1, 200, true });
    downloadSpeechModel(describing(model, server.url()), modelFolder(), {});
    // One request is answered with the redirect, the second with the model.
    EXPECT_EQ(server.requests(), 2);
    EXPECT_EQ(leftInFolder(), QStringList { "ggml-base-q5_1.bin" });
}

TEST_F(SpeechModelDownloadTest, TheLogTellsTheAddressTheBytesAndTheResult)
{
    LogFile log(folder.filePath("state/orvane.log"));
    LocalHttpServer server({ model });
    const SpeechModelFile file = describing(model, server.url());
    downloadSpeechModel(file, modelFolder(), {});
    SpeechModelFile wrong = file;
    wrong.sha256 = QByteArray(64, '0');
    // Takes away the good file of the first download, so the second one also starts with no model
    // in place.
    QFile::remove(QDir(modelFolder()).filePath(file.fileName));
    failingReason(wrong);
    // The file is read back next, so lines the log still holds must be written first.
    log.flush();
    QFile written(log.path());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    const QString url = file.url.toString();
    EXPECT_TRUE(text.contains(QStringLiteral("Downloading the speech model ggml-base-q5_1.bin from ") + url)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("The speech model's download from %1 ended: %2 bytes, checksum right").arg(url).arg(model.size())))
        << text.toStdString();
    // The count is the whole model's size: a wrong checksum shows only once all bytes have
    // arrived.
    EXPECT_TRUE(text.contains(QStringLiteral("The speech model's download from %1 failed after %2 bytes: its SHA-256 checksum does not match")
                                  .arg(url)
                                  .arg(model.size())))
        << text.toStdString();
}

TEST_F(SpeechModelDownloadTest, EveryFailureLeavesNoFileBehind)
{
    using Reason = SpeechModelUnavailable::Reason;
    {
        SCOPED_TRACE("checksum mismatch");
        LocalHttpServer server({ model });
        SpeechModelFile file = describing(model, server.url());
        // Only the checksum is changed. Size and body still agree, so the transfer completes and
        // the failure comes from the comparison.
        file.sha256 = QByteArray(64, '0');
        EXPECT_EQ(failingReason(file), Reason::damaged);
        EXPECT_TRUE(leftInFolder().isEmpty());
    }
    {
        SCOPED_TRACE("the server breaks off half way");
        LocalHttpServer server({ model, model.size() / 2 });
        const Reason reason = failingReason(describing(model, server.url()));
        // Both reasons are accepted, as a cut transfer can show as a connection error or as
        // content that does not match its description.
        EXPECT_TRUE(reason == Reason::network || reason == Reason::damaged);
        EXPECT_TRUE(leftInFolder().isEmpty());
    }
    {
        SCOPED_TRACE("an HTTP error");
        LocalHttpServer server({ "Not Found", -1, 404 });
        EXPECT_EQ(failingReason(describing(model, server.url())), Reason::network);
        EXPECT_TRUE(leftInFolder().isEmpty());
    }
    {
        SCOPED_TRACE("no server");
        QUrl nowhere;
        {
            // Lends a real local address and is destroyed at the end of the block, so the download
            // then meets a port where this server no longer listens.
            LocalHttpServer gone({ model });
            nowhere = gone.url();
        }
        EXPECT_EQ(failingReason(describing(model, nowhere)), Reason::network);
        EXPECT_TRUE(leftInFolder().isEmpty());
    }
}

// Each byte would restart a transfer timeout: a server that trickles must
// still fail the download by itself, while a slow but steady one is waited for.
TEST_F(SpeechModelDownloadTest, ADownloadBelowThePaceFailsByItselfAndASteadyOneFinishes)
{
    // Short windows for the test; the app keeps 16 KiB/s over 30 s.
    const SpeechModelDownloadPace pace { 4 * 1024, std::chrono::milliseconds(1000) };
    struct Case {
        const char* name;
        // Short enough that a trickle would finish, in 10 s, if nothing stopped it.
        qint64 size;
        // Together with the pause this sets the speed. One byte per 50 ms is 20 bytes a second,
        // far below the pace of 4 KiB; 8 KiB per 100 ms is about 80 KiB a second, and 160 KiB then
        // take some 2 s, or two windows.
        qint64 writeSize;
        std::chrono::milliseconds pause;
        bool finishes;
    };
    const Case cases[] = {
        { "one byte every 50 ms", 200, 1, std::chrono::milliseconds(50), false },
        { "8 KiB every 100 ms, over several windows", 160 * 1024, 8 * 1024, std::chrono::milliseconds(100), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The description is made from the shortened body, so size and checksum fit and only the
        // speed can fail the download.
        const QByteArray body = model.left(c.size);
        LocalHttpServer server({ .body = body, .writeSize = c.writeSize, .pause = c.pause });
        const SpeechModelFile file = describing(body, server.url());
        if (c.finishes) {
            EXPECT_NO_THROW(downloadSpeechModel(file, modelFolder(), {}, pace));
            EXPECT_EQ(leftInFolder(), QStringList { "ggml-base-q5_1.bin" });
            // Leaves the folder empty for whichever case follows.
            QFile::remove(QDir(modelFolder()).filePath("ggml-base-q5_1.bin"));
        } else {
            EXPECT_EQ(failingReason(file, pace), SpeechModelUnavailable::Reason::network);
            EXPECT_TRUE(leftInFolder().isEmpty());
        }
    }
}

TEST_F(SpeechModelDownloadTest, AFullDiskIsReportedAndLeavesNoFile)
{
    LocalHttpServer server({ model });
    // Writes past 4 MB fail in this process as on a full disk (EFBIG instead of ENOSPC).
    std::optional<SpeechModelUnavailable::Reason> reason;
    {
        // 4 << 20 is 4,194,304 bytes, reached early in a model of over 50 MB. The limit holds for
        // the whole process, so it lives only in this block, and the reason is kept outside to be
        // judged once the limit is gone.
        const FileSizeLimit full(4 << 20);
        ASSERT_TRUE(full.applied());
        reason = failingReason(describing(model, server.url()));
    }
    EXPECT_EQ(reason, SpeechModelUnavailable::Reason::notWritable);
    EXPECT_TRUE(leftInFolder().isEmpty());
}

TEST_F(SpeechModelDownloadTest, AFolderThatCannotBeMadeIsReported)
{
    SpeechModelFile file = describing(model, QUrl("http://127.0.0.1:9/model.bin"));
    // A plain file under the folder's name makes creating the folder fail whatever rights the user
    // has, where a permission bit would not stop root. Expecting notWritable rather than network
    // means this failure is the one reported, although no test server stands behind the address.
    QFile blocker(folder.filePath("models"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(failingReason(file), SpeechModelUnavailable::Reason::notWritable);
}

}
