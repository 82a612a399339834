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

using namespace std::chrono_literals;

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.remove(QStringLiteral("XDG_DESKTOP_DIR"));
        // The app's leaks at a forced end are not this test's business.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(ORVANE_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(10000));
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
        app.terminate();
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished(5000);
        }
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
// a close or a quit signal saves it as the Stop button does and then quits; a
// kill, also one during that saving, leaves the movie, the WAV files and the
// finished sentences as far as they were written.
TEST_F(AppEndToEnd, EveryWayOfEndingDuringARecordingKeepsWhatWasRecorded)
{
    X11TestWindows x11;
    struct Case {
        const char* name;
        std::function<void(const QString& window)> end;
        bool saves; // the stop runs to its end and the app quits by itself
    };
    const auto pid = [this] { return pid_t(app.processId()); };
    const auto send = [&](int number) {
        return [&, number](const QString&) { ::kill(pid(), number); };
    };
    const std::vector<Case> cases {
        { "window closed", [&](const QString& window) { x11.askToClose(window.toUInt()); }, true },
        { "SIGTERM", send(SIGTERM), true },
        { "SIGINT", send(SIGINT), true },
        { "SIGHUP", send(SIGHUP), true },
        { "SIGKILL", send(SIGKILL), false },
        { "SIGKILL while saving",
          [&](const QString&) {
              ::kill(pid(), SIGTERM);
              QThread::msleep(300);
              ::kill(pid(), SIGKILL);
          },
          false },
    };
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
        {
            // Below the recogniser's speech level, so that it starts no sentence.
            TonePlayer tone("orvane_speakers", 1000, 1.0, 0.012f);
        }
        // The screen keeps changing, as a desktop in use does: a movie's frames
        // are the screen's changes, and a kill keeps them up to the last one.
        const xcb_window_t busy = x11.open({ .title = QStringLiteral("busy"), .x = 1500, .y = 800, .width = 64, .height = 64 });
        uint32_t shade = 0;
        // About six seconds in, as far as the WAV header says (it counts every second).
        ASSERT_TRUE(testing_support::spinUntil(
            [&] {
                x11.fill(busy, (shade += 0x040404) & 0xffffff);
                return wavSeconds(recorded(QStringLiteral(" system.wav"))) >= 6;
            },
            30s));

        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - zero).count();
        c.end(window);
        ASSERT_TRUE(app.waitForFinished(30000));
        if (c.saves) {
            EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(app.exitCode(), 0);
        }

        const QString movie = recorded(QStringLiteral(".mov"));
        const MovieFileInfo info = MovieFileInfo::read(movie);
        ASSERT_TRUE(info.opened) << movie.toStdString();
        EXPECT_EQ(size_t(info.decodedFrames), info.pts.size()) << "every frame decodes to the end";
        EXPECT_GE(double(info.duration) / info.timeBaseDen, seconds - 2.5);
        for (const QString& wav : { recorded(QStringLiteral(" mic.wav")), recorded(QStringLiteral(" system.wav")) })
            EXPECT_GE(wavSeconds(wav), seconds - 1.5) << wav.toStdString();
        EXPECT_GT(loudestRMS(recorded(QStringLiteral(" system.wav")), 3), 0.006) << "the tone";
        if (c.saves) {
            QFile file(movie);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains("moof")) << "a regular movie after a stop";
            // The stop's export: the three subtitle files and the transcript.
            EXPECT_EQ(filesUnder(desktop).size(), 7) << filesUnder(desktop).join(QLatin1Char(' ')).toStdString();
        }
    }
}
