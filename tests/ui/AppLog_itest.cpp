#include "support/BuiltApp.h"
#include "support/TestSupport.h"
#include "support/WhisperTestModel.h"
#include "support/X11TestWindows.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace {

const auto run = &testing_support::programOutput;

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void click(const QString& window, int x, int y)
{
    run(QStringLiteral("xdotool"), { QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                                     QString::number(y), QStringLiteral("click"), QStringLiteral("1") });
}


// The built app in a home folder of its own, with the fake `claude` as its
// translator; its log is read back.
class AppLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(home.mkpath(QStringLiteral("Desktop")));
        const QString models = home.filePath(QStringLiteral(".local/share/Orvane/models"));
        ASSERT_TRUE(QDir().mkpath(models));
        ASSERT_FALSE(whisperTestModelPath().isEmpty());
        ASSERT_TRUE(QFile::link(whisperTestModelPath(), models + QStringLiteral("/ggml-base-q5_1.bin")));
        ASSERT_TRUE(home.mkpath(QStringLiteral(".local/bin")));
        ASSERT_TRUE(QFile::link(QStringLiteral(FAKE_CLAUDE_PATH), home.filePath(QStringLiteral(".local/bin/claude"))));
    }

    void TearDown() override
    {
        if (app.state() == QProcess::NotRunning)
            return;
        app.kill();
        app.waitForFinished(10000);
    }

    // Starts the app and waits for its window and its translator's child.
    void start()
    {
        QProcessEnvironment env = builtAppEnvironment(home);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("FAKE_CLAUDE_LOG"), claudeLog);
        app.setProcessEnvironment(env);
        const qsizetype conversations = readAll(claudeLog).count(QStringLiteral("\"conversation\""));
        app.start(QStringLiteral(ORVANE_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        pid = app.processId();
        window.clear();
        ASSERT_TRUE(testing_support::spinUntil(
            [&] {
                window = run(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                          QStringLiteral("--name"), QStringLiteral("^Orvane$") })
                             .split(u'\n')
                             .first();
                return !window.isEmpty();
            },
            30s));
        // The translator starts its child ahead of the first sentence.
        ASSERT_TRUE(testing_support::spinUntil(
            [&] { return readAll(claudeLog).count(QStringLiteral("\"conversation\"")) > conversations; }, 60s))
            << readAll(claudeLog).toStdString();
        // Let monitoring settle before pressing Record.
        QThread::msleep(1000);
    }

    // Without a window manager the window sits at the origin; the record button
    // is the first thing of the right column.
    void clickRecord() { click(window, 430, 37); }

    void waitForTheStart()
    {
        ASSERT_TRUE(testing_support::spinUntil([&] { return logText().contains(QStringLiteral("Recording starts:")); }, 60s))
            << logText().toStdString();
    }

    QString logText() const { return readAll(home.filePath(QStringLiteral(".local/state/Orvane/orvane.log"))); }

    QTemporaryDir root;
    // A name of its own, to be looked for in the log.
    const QDir home { root.filePath(QStringLiteral("home of ada")) };
    const QString claudeLog = root.filePath(QStringLiteral("claude.log"));
    QProcess app;
    qint64 pid = 0;
    QString window;
};

}

// The log read after a recording of a window with a private title, a failed
// start whose error names a path, and a quit while `claude` (the fake) runs:
// the window is named by its id, no line holds a path or the home folder, and
// no child was left for Qt to kill.
TEST_F(AppLog, HoldsNoTitleNoPathAndNoKilledChildAfterARecordingAFailedStartAndAQuit)
{
    const QString title = QStringLiteral("Private bank statement 4471");
    X11TestWindows x11;
    const xcb_window_t secret = x11.open({ .title = title, .x = 1200, .y = 600, .width = 320, .height = 240 });
    start();

    // The source's list: the display, then the one window, last.
    click(window, 240, 65);
    QString list;
    ASSERT_TRUE(testing_support::spinUntil(
        [&] {
            for (const QString& id : run(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                      QStringLiteral("--pid"), QString::number(pid) })
                                         .split(u'\n'))
                if (!id.isEmpty() && id != window)
                    list = id;
            return !list.isEmpty();
        },
        10s));
    QMap<QString, int> geometry;
    for (const QString& line : run(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), list }).split(u'\n'))
        geometry[line.section(u'=', 0, 0)] = line.section(u'=', 1).toInt();
    click(list, 40, geometry.value(QStringLiteral("HEIGHT")) - 4 - 15);
    QThread::msleep(500);

    const QString desktop = home.filePath(QStringLiteral("Desktop"));
    clickRecord();
    waitForTheStart();
    EXPECT_TRUE(logText().contains(QStringLiteral("| window-%1 |").arg(secret))) << "the private window is recorded";
    QThread::msleep(2000);
    clickRecord();
    ASSERT_TRUE(testing_support::spinUntil(
        [&] {
            QDirIterator files(desktop, { QStringLiteral("*.transcript.txt") }, QDir::Files, QDirIterator::Subdirectories);
            return files.hasNext();
        },
        60s));

    // The output folder's place is taken by a file: the start fails, with the
    // folder's path in its error.
    ASSERT_TRUE(QDir(home.path()).rename(QStringLiteral("Desktop"), QStringLiteral("Recorded")));
    QFile blocker(desktop);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    clickRecord();
    ASSERT_TRUE(testing_support::spinUntil(
        [&] { return logText().contains(QStringLiteral("Shown to the user: Could not start recording")); }, 60s))
        << logText().toStdString();

    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitCode(), 0);
    const QString text = logText();
    ASSERT_TRUE(text.contains(QStringLiteral("Orvane ends with 0"))) << text.toStdString();
    EXPECT_FALSE(text.contains(title)) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("4471"))) << text.toStdString();
    EXPECT_FALSE(text.contains(root.path())) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("home of ada"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("QProcess: Destroyed while process"))) << text.toStdString();
    // No path of two parts or more, wherever it starts.
    const QRegularExpression path(QStringLiteral(R"((^|[\s"'(=:\[])~?/[^\s/]+/)"));
    for (const QString& line : text.split(u'\n'))
        EXPECT_FALSE(line.contains(path)) << line.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Z %1 I orvane.app [").arg(pid))) << "each line with the process id";
    x11.close(secret);
}

// A run killed while it records is told at the next start, with the recording
// it left unfinished, and only there.
TEST_F(AppLog, TheNextStartSaysThatTheLastRunEndedWhileItRecorded)
{
    start();
    clickRecord();
    waitForTheStart();
    const QString name = QRegularExpression(QStringLiteral("Recording starts: (Recording [^|]+) \\|")).match(logText()).captured(1);
    ASSERT_FALSE(name.isEmpty()) << logText().toStdString();
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(app.waitForFinished(30000));
    const qint64 killed = pid;

    start();
    const QString notice = QStringLiteral("The last run did not end while it recorded; its recording was left unfinished: "
                                          "process %1, recording \"%2\", started ")
                               .arg(killed)
                               .arg(name.trimmed());
    ASSERT_TRUE(testing_support::spinUntil([&] { return logText().contains(notice); }, 30s)) << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("Z %1 W orvane.app [orvane] ").arg(pid) + notice)) << logText().toStdString();
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(30000));

    start();
    EXPECT_EQ(logText().count(QStringLiteral("The last run did not end")), 1) << logText().toStdString();
}
