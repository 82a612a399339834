#include "support/BuiltApp.h"
#include "support/MovieFileReader.h"
#include "support/TestSupport.h"
#include "support/TonePlayer.h"
#include "support/WhisperTestModel.h"
#include "support/X11TestWindows.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {

const auto run = &testing_support::programOutput;

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QFileInfo(it.next()).fileName();
    files.sort();
    return files;
}

}

// Seconds of the WAV file as its header gives them, as sox reads it.
double wavSeconds(const QString& path)
{
    return run(QStringLiteral("soxi"), { QStringLiteral("-D"), path }).toDouble();
}

// The loudest 100 ms of the first seconds of a WAV file, decoded by sox, as an RMS level.
double loudestRMS(const QString& path, double seconds)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), { path, QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-"), QStringLiteral("trim"), QStringLiteral("0"), QString::number(seconds) });
    sox.waitForFinished(30000);
    const QByteArray bytes = sox.readAllStandardOutput();
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    double loudest = 0;
    for (size_t at = 0; at + 4800 <= samples.size(); at += 4800) {
        double sum = 0;
        for (size_t i = at; i < at + 4800; ++i)
            sum += double(samples[i]) * samples[i];
        loudest = std::max(loudest, std::sqrt(sum / 4800));
    }
    return loudest;
}

// The built app on the private display and sound server: it opens its window,
// saves the microphone it found, and records when its Record button is clicked.
class AppEndToEnd : public ::testing::Test {
protected:
    QTemporaryDir root;
    int starts = 0;
    QDir home;
    QProcess app;

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        home = QDir(root.filePath(QString::number(starts)));
        home.mkpath(QStringLiteral("Desktop"));
        // The speech model in place, as after its first download (none can be downloaded here).
        const QString models = home.filePath(QStringLiteral(".local/share/Orvane/models"));
        ASSERT_TRUE(QDir().mkpath(models));
        ASSERT_FALSE(whisperTestModelPath().isEmpty());
        ASSERT_TRUE(QFile::link(whisperTestModelPath(), models + QStringLiteral("/ggml-base-q5_1.bin")));
        QProcessEnvironment env = builtAppEnvironment(home);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        prepareHome();
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(ORVANE_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    // What a test puts into the home folder before the app starts.
    virtual void prepareHome() { }

    QString logText() const
    {
        QFile file(home.filePath(QStringLiteral(".local/state/Orvane/orvane.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Waits for the window and the listed microphone; returns the window's X id.
    QString waitForTheWindow()
    {
        QString window;
        EXPECT_TRUE(testing_support::spinUntil(
            [&] {
                window = run(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Orvane$") });
                return !window.isEmpty();
            },
            30s));
        EXPECT_TRUE(testing_support::spinUntil([&] { return savedDefaults().contains(QStringLiteral("Velkor.micID")); }, 30s));
        // Let monitoring settle before pressing Record.
        QThread::msleep(1000);
        return window.split(QLatin1Char('\n')).first();
    }

    // Without a window manager the window sits at the origin; the record button
    // is the first thing of the right column.
    static void clickRecord(const QString& window)
    {
        run(QStringLiteral("xdotool"), { QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("430"), QStringLiteral("37"), QStringLiteral("click"), QStringLiteral("1") });
    }

    void TearDown() override
    {
        endBuiltApp(app);
    }

    // Starts the app again in a fresh home folder.
    void restart()
    {
        TearDown();
        ++starts;
        SetUp();
    }

    QString defaultsFile() const { return home.filePath(QStringLiteral("config/Orvane/defaults.json")); }

    QJsonObject savedDefaults() const
    {
        QFile file(defaultsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

TEST_F(AppEndToEnd, OpensItsWindowAndRecordsWhenRecordIsClicked)
{
    const QString id = waitForTheWindow();
    ASSERT_FALSE(id.isEmpty());
    clickRecord(id);
    const QString desktop = home.filePath(QStringLiteral("Desktop"));
    ASSERT_TRUE(testing_support::spinUntil([&] { return !QDir(desktop).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(); }, 30s));
    QThread::msleep(2000);
    clickRecord(id);
    ASSERT_TRUE(testing_support::spinUntil(
        [&] { return filesUnder(desktop).filter(QStringLiteral(".transcript.txt")).size() == 1; }, 60s))
        << filesUnder(desktop).join(QLatin1Char(' ')).toStdString();
    const QStringList files = filesUnder(desktop);
    EXPECT_EQ(files.filter(QRegularExpression(QStringLiteral("^Recording .*\\.mov$"))).size(), 1);
    EXPECT_EQ(files.filter(QStringLiteral(" system.wav")).size(), 1);
    EXPECT_EQ(files.filter(QStringLiteral(".original.srt")).size(), 1);
    EXPECT_EQ(app.state(), QProcess::Running);
}

// Whatever ends the app during a recording, what was recorded stays readable:
// the Stop button, a close or a quit signal saves it (the last two then quit);
// a kill, also one during that saving, leaves the movie, the WAV files and the
// finished sentences as far as they were written. A saved movie lasts as long
// as the WAV files, to its last picture however long that stayed on screen,
// and a killed one holds the pictures up to about a second before the kill.
TEST_F(AppEndToEnd, EveryWayOfEndingDuringARecordingKeepsWhatWasRecorded)
{
    X11TestWindows x11;
    enum class Screen {
        busy, // changes all the time, as a desktop in use does
        stillAfterTwoSeconds, // covered by one colour from 2 s on
        changingEverySecond, // covered by a colour that changes once a second
    };
    enum class Ending {
        stopped, // saved, the app goes on
        quits, // saved, then the app quits by itself
        killed,
    };
    struct Case {
        const char* name;
        Screen screen;
        double seconds; // of the recording when it is ended
        std::function<void(const QString& window)> end;
        Ending ending;
    };
    const auto pid = [this] { return pid_t(app.processId()); };
    const auto send = [&](int number) {
        return [&, number](const QString&) { ::kill(pid(), number); };
    };
    const auto closeWindow = [&](const QString& window) { x11.askToClose(window.toUInt()); };
    // Its shortcut, as the button is under the cover.
    const auto pressStop = [](const QString& window) {
        run(QStringLiteral("xdotool"), { QStringLiteral("windowfocus"), QStringLiteral("--sync"), window });
        run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("ctrl+shift+r") });
    };
    const std::vector<Case> cases {
        { "window closed", Screen::busy, 6, closeWindow, Ending::quits },
        { "SIGTERM", Screen::busy, 6, send(SIGTERM), Ending::quits },
        { "SIGINT", Screen::busy, 6, send(SIGINT), Ending::quits },
        { "SIGHUP", Screen::busy, 6, send(SIGHUP), Ending::quits },
        { "SIGKILL", Screen::busy, 6, send(SIGKILL), Ending::killed },
        { "SIGKILL while saving", Screen::busy, 6,
          [&](const QString&) {
              ::kill(pid(), SIGTERM);
              QThread::msleep(300);
              ::kill(pid(), SIGKILL);
          },
          Ending::killed },
        { "a still screen, stopped", Screen::stillAfterTwoSeconds, 14, pressStop, Ending::stopped },
        { "a still screen, SIGTERM", Screen::stillAfterTwoSeconds, 14, send(SIGTERM), Ending::quits },
        { "a still screen, window closed", Screen::stillAfterTwoSeconds, 14, closeWindow, Ending::quits },
        { "a screen changing every second, SIGKILL", Screen::changingEverySecond, 6.5, send(SIGKILL), Ending::killed },
    };
    // The cover's last colour, and its luma in BT.709 video range.
    constexpr uint32_t stillColour = 0x3060c0;
    const int stillLuma = int(std::lround(16 + 219 * (0.2126 * 0x30 + 0.7152 * 0x60 + 0.0722 * 0xc0) / 255));
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first)
            restart();
        first = false;
        const QString window = waitForTheWindow();
        ASSERT_FALSE(window.isEmpty());
        clickRecord(window);
        const QString desktop = home.filePath(QStringLiteral("Desktop"));
        const auto recorded = [&](const QString& suffix) {
            QStringList found;
            for (const QString& file : filesUnder(desktop))
                if (file.endsWith(suffix))
                    found << file;
            const QStringList folders = QDir(desktop).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return found.size() == 1 && folders.size() == 1 ? QDir(desktop).filePath(folders[0] + QLatin1Char('/') + found[0]) : QString();
        };
        // The system track opens at the recording's time zero.
        ASSERT_TRUE(testing_support::spinUntil([&] { return !recorded(QStringLiteral(" system.wav")).isEmpty(); }, 30s));
        const auto zero = std::chrono::steady_clock::now();
        const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - zero).count(); };
        {
            // Below the recogniser's speech level, so that it starts no sentence.
            TonePlayer tone("orvane_speakers", 1000, 1.0, 0.012f);
        }
        // A movie's frames are the screen's changes, and a kill keeps them up
        // to about the last one.
        const xcb_window_t busy = x11.open({ .title = QStringLiteral("busy"), .x = 1500, .y = 800, .width = 64, .height = 64 });
        std::optional<xcb_window_t> cover;
        uint32_t shade = 0;
        int changes = 0;
        ASSERT_TRUE(testing_support::spinUntil(
            [&] {
                const double now = elapsed();
                if (c.screen == Screen::busy || now < 2) {
                    x11.fill(busy, (shade += 0x040404) & 0xffffff);
                } else if (!cover) {
                    cover = x11.open({ .title = QStringLiteral("cover"), .rgb = stillColour, .x = 0, .y = 0, .width = 1920, .height = 1080 });
                } else if (c.screen == Screen::changingEverySecond && now - 2 >= changes + 1) {
                    ++changes;
                    x11.fill(*cover, changes % 2 ? 0x606060 : stillColour);
                } else {
                    QThread::msleep(20);
                }
                return now >= c.seconds;
            },
            60s));

        const double seconds = elapsed();
        c.end(window);
        if (c.ending == Ending::stopped) {
            ASSERT_TRUE(testing_support::spinUntil(
                [&] { return filesUnder(desktop).filter(QStringLiteral(".transcript.txt")).size() == 1; }, 60s));
            EXPECT_EQ(app.state(), QProcess::Running);
        } else {
            ASSERT_TRUE(app.waitForFinished(30000));
        }
        if (c.ending == Ending::quits) {
            EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(app.exitCode(), 0);
        }

        const QString movie = recorded(QStringLiteral(".mov"));
        const MovieFileInfo info = MovieFileInfo::read(movie);
        ASSERT_TRUE(info.opened) << movie.toStdString();
        EXPECT_EQ(size_t(info.decodedFrames), info.pts.size()) << "every frame decodes to the end";
        const double movieSeconds = double(info.duration) / info.timeBaseDen;
        EXPECT_GE(movieSeconds, seconds - 2.5);
        for (const QString& wav : { recorded(QStringLiteral(" mic.wav")), recorded(QStringLiteral(" system.wav")) }) {
            EXPECT_GE(wavSeconds(wav), seconds - 1.5) << wav.toStdString();
            if (c.ending != Ending::killed) {
                EXPECT_NEAR(movieSeconds, wavSeconds(wav), 1.0 / 60) << wav.toStdString();
            }
        }
        EXPECT_GT(loudestRMS(recorded(QStringLiteral(" system.wav")), 3), 0.006) << "the tone";
        if (c.screen == Screen::stillAfterTwoSeconds) {
            ASSERT_FALSE(info.centreLuma.empty());
            EXPECT_NEAR(info.centreLuma.back(), stillLuma, 4) << "the last picture is the still screen";
        }
        if (c.screen == Screen::changingEverySecond) {
            ASSERT_FALSE(info.pts.empty());
            EXPECT_GE(double(info.pts.back()) / info.timeBaseDen, wavSeconds(recorded(QStringLiteral(" system.wav"))) - 1.5)
                << "the pictures up to a second or so before the kill";
        }
        if (c.ending != Ending::killed) {
            QFile file(movie);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains("moof")) << "a regular movie after a stop";
            // The stop's export: the three subtitle files and the transcript.
            EXPECT_TRUE(testing_support::spinUntil([&] { return filesUnder(desktop).size() == 7; }, 30s))
                << filesUnder(desktop).join(QLatin1Char(' ')).toStdString();
        }
        if (cover)
            x11.close(*cover);
        x11.close(busy);
    }
}

// A finish killed while it made a movie's regular copy left the copy beside
// the movie; the app removes it when it starts, and only it.
class AppEndToEndAfterAKilledFinish : public AppEndToEnd {
protected:
    const QString name = QStringLiteral("Recording 2025-03-01 14.05.09");

    QString onDesktop(const QString& path) const { return home.filePath(QStringLiteral("Desktop/") + path); }

    void prepareHome() override
    {
        QDir().mkpath(onDesktop(name));
        for (const QString& file : { name + "/" + name + ".mov", name + "/" + name + " system.wav",
                                     name + "/." + name + ".mov.finishing", QStringLiteral("notes.txt"),
                                     QStringLiteral(".notes.txt.finishing") }) {
            QFile made(onDesktop(file));
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        }
    }
};

TEST_F(AppEndToEndAfterAKilledFinish, RemovesTheAbandonedCopyAtItsStartAndLogsIt)
{
    const QString abandoned = onDesktop(name + "/." + name + ".mov.finishing");
    EXPECT_TRUE(testing_support::spinUntil([&] { return !QFileInfo::exists(abandoned); }, 30s));
    EXPECT_TRUE(testing_support::spinUntil(
        [&] { return logText().contains(QStringLiteral("Removed the copy that a killed finish left beside ") + name + ".mov"); }, 30s))
        << logText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(onDesktop(name + "/" + name + ".mov")));
    EXPECT_TRUE(QFileInfo::exists(onDesktop(QStringLiteral(".notes.txt.finishing"))));
    EXPECT_EQ(app.state(), QProcess::Running);
}
