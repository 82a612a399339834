#include "support/TestSupport.h"
#include "support/WhisperTestModel.h"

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

// The built app on the private display and sound server: it opens its window,
// saves the microphone it found, and records when its Record button is clicked.
class AppEndToEnd : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess app;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkpath(QStringLiteral("Desktop"));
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

    void TearDown() override
    {
        app.terminate();
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished(5000);
        }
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
    QString window;
    ASSERT_TRUE(testing_support::spinUntil(
        [&] {
            window = run(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Orvane$") });
            return !window.isEmpty();
        },
        30s));
    // The start-up lists the microphones and keeps the one it picked.
    ASSERT_TRUE(testing_support::spinUntil([&] { return savedDefaults().contains(QStringLiteral("Velkor.micID")); }, 30s));
    // Let monitoring settle before pressing Record.
    QThread::msleep(1000);

    // Without a window manager the window sits at the origin; the record button
    // is the first thing of the right column.
    const QString id = window.split(QLatin1Char('\n')).first();
    run(QStringLiteral("xdotool"), { QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("430"), QStringLiteral("37"), QStringLiteral("click"), QStringLiteral("1") });
    const QString desktop = home.filePath(QStringLiteral("Desktop"));
    ASSERT_TRUE(testing_support::spinUntil([&] { return !QDir(desktop).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(); }, 30s));
    QThread::msleep(2000);
    run(QStringLiteral("xdotool"), { QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("430"), QStringLiteral("37"), QStringLiteral("click"), QStringLiteral("1") });
    ASSERT_TRUE(testing_support::spinUntil(
        [&] { return filesUnder(desktop).filter(QStringLiteral(".transcript.txt")).size() == 1; }, 60s))
        << filesUnder(desktop).join(QLatin1Char(' ')).toStdString();
    const QStringList files = filesUnder(desktop);
    EXPECT_EQ(files.filter(QRegularExpression(QStringLiteral("^Recording .*\\.mov$"))).size(), 1);
    EXPECT_EQ(files.filter(QStringLiteral(" system.wav")).size(), 1);
    EXPECT_EQ(files.filter(QStringLiteral(".original.srt")).size(), 1);
    EXPECT_EQ(app.state(), QProcess::Running);
}
