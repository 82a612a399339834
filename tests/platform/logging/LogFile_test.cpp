/*
 * Sends messages through Qt's logging macros while a LogFile is alive and then reads the file back
 * from disk. A LogFile takes over Qt's messages when it is made and gives the handler back when it
 * goes, so most tests keep it in an inner block and read afterwards. Covered are the form of an
 * entry, filter rules, rotation, two processes sharing a file, paths cut to file names, failing
 * folders and fatal messages. The last test checks where the log is placed, which depends on the
 * environment.
 */
#include "platform/logging/LogCategories.h"
#include "platform/logging/LogFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that can't be opened reads as an empty string. A check that some text is absent therefore
// needs another beside it that finds text, or a missing log would pass.
QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

class LogFileTest : public ::testing::Test {
protected:
    // Filter rules hold for the whole process, so rules set by one test would otherwise change
    // what the next one logs.
    void TearDown() override { QLoggingCategory::setFilterRules({}); }

    // Numbered lines of 200 characters, three times the rotation's size, then "last line".
    void writeThreeFilesWorth()
    {
        const QString line(200, u'x');
        LogFile log(path);
        for (int i = 0; i < 3 * LogFile::rotationBytes / 200; ++i) {
            qCInfo(engineLog).noquote() << i << line;
            if (i % 1000 == 0)
                log.flush();
        }
        qCInfo(engineLog) << "last line";
        log.flush();
    }

    QTemporaryDir dir;
    // Initialised from dir, which must stay declared before it. Neither "state" nor "Orvane"
    // exists yet, so LogFile has to make both folders.
    const QString path = dir.filePath(QStringLiteral("state/Orvane/orvane.log"));
};

TEST_F(LogFileTest, WritesEachLineWithItsTimeProcessLevelCategoryAndThreadIntoANewFolder)
{
    {
        LogFile log(path);
        qCInfo(engineLog) << "recording starts";
        qCWarning(captureLog) << "stream lost";
        qCInfo(appLog).noquote() << "first\nsecond";
        log.flush();
    }
    // Three messages give four lines, as the third holds a line feed. The empty part after the
    // last line feed is dropped.
    const QStringList lines = readAll(path).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << readAll(path).toStdString();
    // The order is UTC time with milliseconds, process id, level letter, category, thread in
    // brackets, then the message.
    EXPECT_TRUE(lines[0].contains(QRegularExpression(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z %1 I orvane\.engine \[.+\] recording starts$)")
            .arg(::getpid()))))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" W orvane.platform.capture ")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("stream lost")));
    // A message's later lines are indented, so that each entry starts with its time.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("first")));
    EXPECT_EQ(lines[3], QStringLiteral("    second"));
    // The mask keeps just the read bits of group and others: a mode of 0600 leaves nothing, 0640
    // leaves the group's bit and fails.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(LogFileTest, DebugLinesAndLinesTheRulesTurnOffAreNotWritten)
{
    {
        LogFile log(path);
        qCDebug(engineLog) << "debug by default off";
        // The rules change while the log is open, so they must take effect for messages that
        // follow without a new LogFile.
        QLoggingCategory::setFilterRules(QStringLiteral("orvane.engine.info=false\norvane.core.debug=true"));
        qCInfo(engineLog) << "turned off";
        qCDebug(coreLog) << "turned on";
        log.flush();
    }
    const QString text = readAll(path);
    EXPECT_FALSE(text.contains(QStringLiteral("debug by default off")));
    EXPECT_FALSE(text.contains(QStringLiteral("turned off")));
    EXPECT_TRUE(text.contains(QStringLiteral(" D orvane.core ")));
}

TEST_F(LogFileTest, AppendsToWhatAnEarlierRunWrote)
{
    // No flush here: going out of scope has to write what is pending. The second LogFile opens a
    // file that already has content and must not truncate it.
    for (const char* run : { "first run", "second run" }) {
        LogFile log(path);
        qCInfo(appLog) << run;
    }
    const QString text = readAll(path);
    EXPECT_TRUE(text.contains(QStringLiteral("first run")));
    EXPECT_TRUE(text.contains(QStringLiteral("second run")));
}

TEST_F(LogFileTest, KeepsTwoFilesOfAtMostTheRotationSize)
{
    // Three files' worth: the oldest is gone, the newest lines are kept.
    writeThreeFilesWorth();
    const QFileInfo current(path);
    const QFileInfo previous(path + QStringLiteral(".1"));
    ASSERT_TRUE(previous.exists());
    EXPECT_LE(current.size(), LogFile::rotationBytes);
    EXPECT_LE(previous.size(), LogFile::rotationBytes);
    // Rules out a rotation that comes far too early and leaves a nearly empty older file.
    EXPECT_GT(previous.size(), LogFile::rotationBytes / 2);
    EXPECT_TRUE(readAll(path).contains(QStringLiteral("last line")));
    // Two files of at most one rotation size hold at most two thirds of what was written, so the
    // first entry must have been dropped.
    EXPECT_FALSE(readAll(previous.filePath()).contains(QStringLiteral(" 0 xxx")));
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files).size(), 2);
}

// A rename that fails (here the older file's place is taken by a folder) must
// not leave the file growing on: it starts again, and says why.
TEST_F(LogFileTest, ARotationWhoseRenameFailsEmptiesTheFileInstead)
{
    // A file can't be renamed onto a folder. The folder inside makes ".1" non-empty, so a plain
    // rmdir would not clear the way either.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".1/taken")));
    writeThreeFilesWorth();
    EXPECT_LE(QFileInfo(path).size(), LogFile::rotationBytes);
    const QString text = readAll(path);
    EXPECT_TRUE(text.contains(QStringLiteral("last line")));
    EXPECT_TRUE(text.contains(QStringLiteral(" W orvane.log [")));
    EXPECT_TRUE(text.contains(QStringLiteral("The log could not be renamed to orvane.log.1")));
    EXPECT_FALSE(text.contains(QStringLiteral(" 0 xxx")));
    EXPECT_TRUE(QFileInfo(path + QStringLiteral(".1")).isDir());
}

// Two instances write into one file; each line says whose it is.
TEST_F(LogFileTest, TwoProcessesLinesAreToldApartByTheirProcessIds)
{
    // The child inherits path and so writes into the parent's temporary folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        {
            LogFile log(path);
            qCInfo(appLog) << "from the child";
        }
        // Leaves without running destructors. The fixture's QTemporaryDir would otherwise delete
        // the folder that the parent still reads. The child's LogFile is closed by the inner block
        // before this.
        std::_Exit(0);
    }
    int status = 0;
    // Waiting here fixes the order: the child's line is in the file before the parent writes, so
    // it is lines[0].
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    {
        LogFile log(path);
        qCInfo(appLog) << "from the parent";
    }
    const QStringList lines = readAll(path).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << readAll(path).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Z %1 I orvane.app [").arg(child))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Z %1 I orvane.app [").arg(::getpid()))) << lines[1].toStdString();
}

TEST_F(LogFileTest, NoLineCarriesAWholePathWhoeverSendsIt)
{
    {
        LogFile log(path);
        // As Qt's own warnings come in, through the default category.
        qWarning("QFile::open: could not open %s", qPrintable(QDir::homePath() + QStringLiteral("/Desktop/secret plans/a.mov")));
        // Harder than the line before: the folder name has a space, and a full-width colon follows
        // the file name directly.
        qCWarning(engineLog).noquote() << "Could not write the audio file:" << QDir::homePath() + QStringLiteral("/Recording 1/Recording 1 mic.wav：No space left on device");
        log.flush();
    }
    const QString text = readAll(path);
    EXPECT_FALSE(text.contains(QDir::homePath())) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("secret plans"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("could not open a.mov"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("file: Recording 1 mic.wav：No space left on device"))) << text.toStdString();
}

TEST_F(LogFileTest, AFolderThatCannotBeMadeLosesTheLinesAndNothingElse)
{
    // A plain file named "state" stands where the folder should be, so creating state/Orvane
    // fails.
    QFile blocker(dir.filePath(QStringLiteral("state")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        LogFile log(path);
        qCWarning(engineLog) << "goes nowhere";
        log.flush();
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    // The handler was given back: a later log takes lines again.
    ASSERT_TRUE(blocker.remove());
    LogFile log(path);
    qCInfo(engineLog) << "written";
    log.flush();
    EXPECT_TRUE(readAll(path).contains(QStringLiteral("written")));
}

TEST_F(LogFileTest, AFatalMessageIsWrittenBeforeTheProgramEnds)
{
    // Forked, not run again, so that the child writes where this test reads.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The empty pattern accepts whatever the child prints; what counts is that it dies. qFatal
    // aborts without unwinding, so no destructor can save the line, and the message handler itself
    // must have written it. The parent then finds it in the shared file.
    EXPECT_DEATH(
        {
            LogFile log(path);
            qFatal("the control thread was expected");
        },
        "");
    EXPECT_TRUE(readAll(path).contains(QStringLiteral(" F default [")));
    EXPECT_TRUE(readAll(path).contains(QStringLiteral("the control thread was expected")));
}

TEST(LogFilePath, FollowsXdgStateHomeWhenItIsAbsolute)
{
    // Unset and empty are kept apart, so that the variable can be put back exactly as it was.
    const std::optional<QByteArray> saved
        = qEnvironmentVariableIsSet("XDG_STATE_HOME") ? std::optional(qgetenv("XDG_STATE_HOME")) : std::nullopt;
    const QString home = QDir::homePath() + QStringLiteral("/.local/state/Orvane/orvane.log");
    const struct {
        std::optional<QByteArray> value;
        QString expected;
    } cases[] = {
        { QByteArray("/var/tmp/state"), QStringLiteral("/var/tmp/state/Orvane/orvane.log") },
        { QByteArray("relative/state"), home },
        { QByteArray(""), home },
        { std::nullopt, home },
    };
    // An absolute value is used as it is; a relative, empty or unset one falls back to
    // .local/state under the home folder.
    for (const auto& c : cases) {
        if (c.value)
            qputenv("XDG_STATE_HOME", *c.value);
        else
            qunsetenv("XDG_STATE_HOME");
        EXPECT_EQ(LogFile::standardPath(), c.expected) << (c.value ? c.value->toStdString() : "unset");
    }
    if (saved)
        qputenv("XDG_STATE_HOME", *saved);
    else
        qunsetenv("XDG_STATE_HOME");
}

}
