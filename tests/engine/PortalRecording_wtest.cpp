/*
 * Records through the desktop's sharing dialog in a real Wayland session and reads the movies back
 * from disk. The fixture enters the session, installs in-memory settings and builds an engine with
 * the real capture and movie writer. A test picks a target from the engine's list, lets
 * ShareDialog answer in the background while the start is waiting, and checks size, colour and
 * length of the result. Choices the desktop granted are kept in the settings under
 * screenCastChoices, which some tests edit between recordings to imitate a stale or wrong entry.
 */
#include "engine/CaptureError.h"
#include "engine/ScreenRecordingEngine.h"
#include "fakes/ScriptedV4L2Io.h"
#include "platform/capture/LinuxCaptureSystem.h"
#include "platform/ffmpeg/FFmpegMovieWriter.h"
#include "platform/settings/MemoryDefaults.h"
#include "platform/v4l2/V4L2CameraSystem.h"
#include "support/MovieFileReader.h"
#include "support/ShareDialog.h"
#include "support/TestSupport.h"
#include "support/WaylandTestSession.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using testing_support::await;

namespace {

// The compositor's one client fills its window with one colour; its picture in
// the movie's video range (BT.709).
struct Ycc {
    int y, cb, cr;
};
// Luma runs from 16 to 235 and chroma is centred on 128. The divisors 1.8556 and 1.5748 are twice
// (1 - 0.0722) and twice (1 - 0.2126), which scale the differences to ±0.5. White gives 235, 128,
// 128; pure red, 0xff0000, gives 63, 102, 240.
Ycc videoRange(uint32_t rgb)
{
    const double r = (rgb >> 16 & 0xff) / 255.0, g = (rgb >> 8 & 0xff) / 255.0, b = (rgb & 0xff) / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return { int(std::lround(16 + 219 * y)), int(std::lround(128 + 224 * (b - y) / 1.8556)),
             int(std::lround(128 + 224 * (r - y) / 1.5748)) };
}

class PortalRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so without a session no
        // test goes on with an engine that was not built.
        ASSERT_TRUE(WaylandTestSession::enter());
        // The session's own sound server stays the test command's.
        Defaults::setShared(defaults);
        // Comes after the shared settings are replaced, so whatever the capture reads from them is
        // this test's own and not the user's.
        auto capture = std::make_shared<LinuxCaptureSystem>();
        EnginePlatform platform;
        platform.permissions = std::make_shared<LinuxPermissionBroker>(capture->pulse());
        platform.capture = capture;
        platform.cameras = std::make_shared<V4L2CameraSystem>(std::make_shared<ScriptedV4L2Io>());
        platform.movieWriters = FFmpegMovieWriter::factory();
        engine = std::make_unique<ScreenRecordingEngine>(std::move(platform));
    }

    RecordingConfig config(const CaptureTarget& target)
    {
        RecordingConfig c;
        c.target = target;
        c.outputDirectory = dir.filePath(QStringLiteral("Recordings"));
        // The counter gives each recording of a test its own name, Recording 1, Recording 2 and so
        // on, in the same folder.
        c.baseName = QStringLiteral("Recording %1").arg(++recordings);
        return c;
    }

    QList<CaptureTarget> targets() { return await(engine->availableTargets()); }

    // Records for a while and reads the movie back.
    MovieFileInfo record(const CaptureTarget& target, std::optional<ShareDialog::Choice> dialog)
    {
        // Left without a state when no dialog is expected, so get may be called only under the
        // same condition that filled it.
        std::future<::testing::AssertionResult> answered;
        if (dialog)
            answered = ShareDialog::answerInBackground(*dialog);
        // The answer has to be under way before this line: the await returns only once the start
        // has finished, and that depends on the dialog being answered.
        await(engine->startRecording(config(target)));
        if (dialog) {
            EXPECT_TRUE(answered.get());
        }

        std::this_thread::sleep_for(2s);
        const RecordingOutput output = await(engine->stopRecording());
        // The message is evaluated only if the check fails, that is, only when there is a warning
        // to dereference.
        EXPECT_FALSE(output.problemsWarning) << output.problemsWarning->en.toStdString();
        return MovieFileInfo::read(output.video);
    }

    // A folder that was not created counts as zero entries, just like an empty one.
    int outputEntries() const
    {
        return int(QDir(dir.filePath(QStringLiteral("Recordings"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
    }

    // Held by the fixture as well as installed as the shared settings, so a test can read and
    // change the kept choices directly.
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    QTemporaryDir dir;
    int recordings = 0;
    std::unique_ptr<ScreenRecordingEngine> engine;
};

// A time in the movie's own units becomes seconds through its time base: 180000 at 1/90000 is 2.0.
double seconds(const MovieFileInfo& movie, int64_t time)
{
    return double(time) * movie.timeBaseNum / movie.timeBaseDen;
}

// The assertions return from this helper only, so the calling test carries on after a fatal
// failure here.
void expectTheMonitor(const MovieFileInfo& movie)
{
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.width, WaylandTestSession::monitorWidth);
    EXPECT_EQ(movie.height, WaylandTestSession::monitorHeight);
    EXPECT_GE(movie.decodedFrames, 1);
    // A still screen gives few frames; the movie still lasts to the stop.
    ASSERT_GT(movie.timeBaseDen, 0);
    // The recording runs for 2 s, and half a second is allowed for starting and stopping.
    EXPECT_GE(double(movie.duration) * movie.timeBaseNum / movie.timeBaseDen, 1.5);
    const Ycc client = videoRange(WaylandTestSession::clientColour);
    // The colour passes through video encoding, so the first frame may be off by up to 8 steps in
    // each component.
    EXPECT_NEAR(movie.firstY, client.y, 8);
    EXPECT_NEAR(movie.firstCb, client.cb, 8);
    EXPECT_NEAR(movie.firstCr, client.cr, 8);
}

}

TEST_F(PortalRecording, TheDialogIsAnsweredOnceThenTheKeptChoiceRecordsWithoutIt)
{
    const QList<CaptureTarget> before = targets();
    // With nothing kept yet, the dialog is the only entry. The kept choice is listed after it, at
    // index 1, once a recording has been made.
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before.front().title.en, QStringLiteral("Screen or window (chosen in the desktop's dialog)"));
    expectTheMonitor(record(before.front(), ShareDialog::Choice::share));

    const QList<CaptureTarget> after = targets();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.at(1).title.en, QStringLiteral("Screen chosen before (%1×%2)")
                                        .arg(WaylandTestSession::monitorWidth)
                                        .arg(WaylandTestSession::monitorHeight));
    // No dialog: the desktop takes the token.
    const auto started = std::chrono::steady_clock::now();
    // Nobody answers a dialog this time, so one that appeared would hold up the start.
    expectTheMonitor(record(after.at(1), std::nullopt));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST_F(PortalRecording, ACancelInTheDialogStartsNothingAndLeavesNothingOnDisk)
{
    auto answered = ShareDialog::answerInBackground(ShareDialog::Choice::cancel);
    try {
        await(engine->startRecording(config(targets().front())));
        ADD_FAILURE() << "the start succeeded";
        // Reached only if the start went through by mistake. It ends that recording so that the
        // engine is not torn down in the middle of it.
        await(engine->stopRecording());
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::screenChoiceCancelled);
    }
    // Asks for the result of the background answer, so a cancel that did not reach the dialog is
    // not mistaken for a passed test.
    EXPECT_TRUE(answered.get());
    EXPECT_EQ(outputEntries(), 0);
}

TEST_F(PortalRecording, AKeptChoiceTheDesktopNoLongerKnowsShowsTheDialogAgain)
{
    const QList<CaptureTarget> before = targets();
    expectTheMonitor(record(before.front(), ShareDialog::Choice::share));
    // What the desktop handed out, spoilt as a token it forgot would be.
    QJsonArray kept = defaults->value(QStringLiteral("screenCastChoices")).toArray();
    ASSERT_EQ(kept.size(), 1);
    QJsonObject choice = kept.at(0).toObject();
    // Only the token is changed and the rest of the entry stays, so the choice is still listed and
    // can still be picked.
    choice.insert(QStringLiteral("restoreToken"), QStringLiteral("00000000-0000-0000-0000-000000000000"));
    defaults->setValue(QStringLiteral("screenCastChoices"), QJsonArray { choice });

    // The targets are read again after the edit. Passing a dialog choice makes the record helper
    // insist that the dialog really appeared.
    expectTheMonitor(record(targets().at(1), ShareDialog::Choice::share));
    const QJsonArray after = defaults->value(QStringLiteral("screenCastChoices")).toArray();
    ASSERT_EQ(after.size(), 1);
    // The spoilt token must have been replaced by the new grant, and the single entry shows that
    // it was not added beside the old one.
    EXPECT_NE(after.at(0).toObject().value(QStringLiteral("restoreToken")).toString(),
              QStringLiteral("00000000-0000-0000-0000-000000000000"));
}

TEST_F(PortalRecording, EachAnswerForTheScreenIsListedAtOnceInTheOneEntryOfThatScreen)
{
    // Atomic because the callback need not run on the thread that compares the value.
    std::atomic<int> changes = 0;
    engine->setOnTargetsChanged([&] { ++changes; });
    // The dialog entry is fetched once and used for both answers, so the second recording goes
    // through the dialog too, even though a kept choice exists by then.
    const CaptureTarget dialog = targets().front();
    const QString kept = QStringLiteral("Screen chosen before (%1×%2)")
                             .arg(WaylandTestSession::monitorWidth)
                             .arg(WaylandTestSession::monitorHeight);
    for (int answer = 1; answer <= 2; ++answer) {
        SCOPED_TRACE(answer);
        expectTheMonitor(record(dialog, ShareDialog::Choice::share));
        // Told before the start returned, so the list needs no Refresh.
        EXPECT_EQ(changes, answer);
        const QList<CaptureTarget> after = targets();
        // After the second answer there are still two entries, the dialog and one kept screen. A
        // third would mean the same screen had been listed twice.
        ASSERT_EQ(after.size(), 2);
        EXPECT_EQ(after.at(1).title.en, kept);
    }
}

TEST_F(PortalRecording, AKeptWindowTheDesktopGrantsAsAScreenShowsTheDialogAgainAndSaysSo)
{
    std::mutex mutex;
    QList<VKText> notices;
    engine->setOnSourceNotice([&](const VKText& notice) {
        std::lock_guard lock(mutex);
        notices << notice;
    });
    expectTheMonitor(record(targets().front(), ShareDialog::Choice::share));
    // The desktop's token for the monitor, kept as a window's: the desktop
    // grants a screen for it, as it does for a kept window that is gone.
    QJsonArray kept = defaults->value(QStringLiteral("screenCastChoices")).toArray();
    ASSERT_EQ(kept.size(), 1);
    QJsonObject choice = kept.at(0).toObject();
    // Only this flag is changed; the token remains a valid one for the monitor. That makes the
    // grant succeed but with the wrong kind of source.
    choice.insert(QStringLiteral("window"), true);
    defaults->setValue(QStringLiteral("screenCastChoices"), QJsonArray { choice });
    const CaptureTarget window = targets().at(1);
    // Makes sure the edit took effect: the entry must now be offered as a window, or the recording
    // below would test the ordinary screen path.
    ASSERT_TRUE(window.title.en.startsWith(QStringLiteral("Window chosen before"))) << window.title.en.toStdString();

    expectTheMonitor(record(window, ShareDialog::Choice::share));
    {
        std::lock_guard lock(mutex);
        // Exactly one notice, although the source was requested twice, first with the kept token
        // and then through the dialog.
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.front().en, QStringLiteral("The window chosen before is gone. Choose again in the desktop's dialog."));
    }
    const QJsonArray after = defaults->value(QStringLiteral("screenCastChoices")).toArray();
    ASSERT_EQ(after.size(), 1);
    // The new grant is for a screen, so the flag must be gone or false; a missing key also reads
    // as false here.
    EXPECT_FALSE(after.at(0).toObject().value(QStringLiteral("window")).toBool());
}

TEST_F(PortalRecording, AWindowChosenInTheDialogIsRecordedCroppedToIt)
{
    const MovieFileInfo movie = record(targets().front(), ShareDialog::Choice::shareWindow);
    ASSERT_TRUE(movie.opened);
    // The client's window is 640 × 400 with its title bar; the monitor is far larger.
    EXPECT_NEAR(movie.width, 640, 2);
    EXPECT_GE(movie.height, 300);
    EXPECT_LE(movie.height, 402);
    EXPECT_GE(movie.decodedFrames, 1);
    const Ycc client = videoRange(WaylandTestSession::clientColour);
    EXPECT_NEAR(movie.firstY, client.y, 8);
    EXPECT_NEAR(movie.firstCb, client.cb, 8);
    EXPECT_NEAR(movie.firstCr, client.cr, 8);

    const QList<CaptureTarget> after = targets();
    ASSERT_EQ(after.size(), 2);
    EXPECT_TRUE(after.at(1).title.en.startsWith(QStringLiteral("Window"))) << after.at(1).title.en.toStdString();
}

TEST_F(PortalRecording, TheDesktopEndingTheSharingKeepsWhatWasRecordedAndSaysSo)
{
    // What the window's banner shows while the recording runs.
    std::mutex told;
    std::optional<VKText> problemsSoFar;
    engine->setOnRecordingProblems([&](VKText problems) {
        std::lock_guard lock(told);
        problemsSoFar = std::move(problems);
    });
    // Returns a copy made under the lock, so the check and the text come from a consistent value
    // even if the callback runs at the same time.
    const auto toldSoFar = [&] {
        std::lock_guard lock(told);
        return problemsSoFar;
    };
    auto answered = ShareDialog::answerInBackground(ShareDialog::Choice::share);
    await(engine->startRecording(config(targets().front())));
    ASSERT_TRUE(answered.get());
    // Taken once the start has returned, so it is close to the movie's time zero and can be
    // compared with the frame times at the end.
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    // Nothing may have been told yet, otherwise the wait below could be met by an earlier problem.
    EXPECT_FALSE(toldSoFar());
    ASSERT_TRUE(ShareDialog::stopSharingFromTheIndicator());
    const double sharingEnded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Told as it happens, not only at the stop.
    EXPECT_TRUE(testing_support::spinUntil(
        [&] { return toldSoFar() && toldSoFar()->en.contains(QStringLiteral("the desktop stopped the sharing")); }, 10s))
        << (toldSoFar() ? toldSoFar()->en.toStdString() : std::string("nothing told"));
    // Keeps the recording open for a while after the sharing ended, so frames wrongly added in
    // that time would show up in the movie.
    std::this_thread::sleep_for(1s);

    const RecordingOutput output = await(engine->stopRecording());
    ASSERT_TRUE(output.problemsWarning);
    EXPECT_TRUE(output.problemsWarning->en.contains(QStringLiteral("the desktop stopped the sharing")))
        << output.problemsWarning->en.toStdString();
    const MovieFileInfo movie = MovieFileInfo::read(output.video);
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.width, WaylandTestSession::monitorWidth);
    EXPECT_GE(movie.decodedFrames, 1);
    ASSERT_GT(movie.timeBaseDen, 0);
    // The 2 s before the sharing ended must have survived, again with half a second of slack.
    EXPECT_GE(seconds(movie, movie.duration), 1.5);
    // Nothing after the desktop took the screen back (with room for a loaded machine).
    ASSERT_FALSE(movie.pts.empty());
    // Takes the largest time because frames may be stored in an order other than that of display.
    // If the sharing ended at 2.1 s, the last frame may lie at 3.1 s at the latest.
    EXPECT_LE(seconds(movie, *std::max_element(movie.pts.begin(), movie.pts.end())), sharingEnded + 1.0);
}
