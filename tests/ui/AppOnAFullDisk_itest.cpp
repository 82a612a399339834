#include "AccessibleTree.h"
#include "support/BuiltApp.h"
#include "support/PrivateBus.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"
#include "support/WhisperTestModel.h"
#include "support/X11TestWindows.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <sys/statvfs.h>

using namespace std::chrono_literals;

namespace {

const QString label = QStringLiteral("label");
const QString button = QStringLiteral("push button");

// The banner's text, when one is shown that starts so.
std::optional<QString> bannerStarting(const QList<AccessibleElement>& tree, const QString& start)
{
    for (const AccessibleElement& e : tree)
        if (e.role == label && e.has("showing") && e.name.startsWith(start))
            return e.name;
    return std::nullopt;
}

// Fills the disk until only about this many bytes are free.
void fill(const QString& filler, qint64 leftFree)
{
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(QFileInfo(filler).path().toLocal8Bit().constData(), &disk), 0);
    qint64 toWrite = qint64(disk.f_bavail) * qint64(disk.f_frsize) - leftFree;
    QFile file(filler);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    const QByteArray block(1 << 16, 'x');
    while (toWrite > 0) {
        const qint64 n = std::min<qint64>(toWrite, block.size());
        if (file.write(block.constData(), n) != n || !file.flush())
            break; // full
        toWrite -= n;
    }
}

}

// The built app recording into a folder on a small disk of its own that fills
// up, on the private display and sound server with the generated speech model
// and a fake claude, read through its accessible tree as a screen reader
// reads it: what can no longer be written is shown while the recording runs,
// and the end of the recording (Stop, or a quit signal) tells the truth about
// every file.
class AppOnAFullDisk : public ::testing::Test {
protected:
    QTemporaryDir root;
    testing_support::PrivateBus sessionBus { { QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service") } };
    std::optional<SmallDisk> disk;
    QDir home;
    QProcess app;
    int starts = 0;

    // A new home and a new 40 MB disk, the app's output folder on it.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_FALSE(sessionBus.address().isEmpty());
        disk.emplace(40 << 20);
        if (!disk->mounted())
            GTEST_SKIP() << "a tmpfs cannot be mounted here (it needs root)";
        home = QDir(root.filePath(QString::number(++starts)));
        ASSERT_TRUE(home.mkpath(QStringLiteral(".local/bin")));
        const QString models = home.filePath(QStringLiteral(".local/share/Orvane/models"));
        ASSERT_TRUE(QDir().mkpath(models));
        ASSERT_TRUE(QFile::link(whisperTestModelPath(), models + QStringLiteral("/ggml-base-q5_1.bin")));
        ASSERT_TRUE(QFile::link(QStringLiteral(FAKE_CLAUDE_PATH), home.filePath(QStringLiteral(".local/bin/claude"))));
        ASSERT_TRUE(QDir().mkpath(outputFolder()));
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config/Orvane"))));
        QFile defaults(home.filePath(QStringLiteral("config/Orvane/defaults.json")));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(QJsonDocument(QJsonObject { { QStringLiteral("Velkor.outputDir"), outputFolder() },
                                                   { QStringLiteral("QXHelpLanguage"), QStringLiteral("en") } })
                           .toJson());
    }

    void start()
    {
        QProcessEnvironment env = builtAppEnvironment(home);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start(QStringLiteral(ORVANE_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            endBuiltApp(app, 30000);
        }
        disk.reset();
    }

    QString outputFolder() const { return disk->filePath(QStringLiteral("out")); }
    AccessibleTree tree() const { return { sessionBus.address(), app.processId() }; }

    // The one recording's folder, once it holds its system audio (time zero).
    QString recordingFolder() const
    {
        const QStringList folders = QDir(outputFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (folders.size() != 1)
            return {};
        const QString folder = QDir(outputFolder()).filePath(folders[0]);
        return QFileInfo::exists(folder + u'/' + folders[0] + QStringLiteral(" system.wav")) ? folder : QString();
    }

    QString log() const
    {
        QFile file(home.filePath(QStringLiteral(".local/state/Orvane/orvane.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The window (in English), its microphone found, Record pressed; returns at
    // the recording's time zero.
    void record()
    {
        start();
        const AccessibleTree t = tree();
        ASSERT_TRUE(AccessibleTree::find(t.readUntil([](const auto& e) { return AccessibleTree::find(e, button, QStringLiteral("Record")); }),
                                         button, QStringLiteral("Record")))
            << "the app's window never showed on the accessibility bus";
        ASSERT_TRUE(testing_support::spinUntil(
            [&] {
                QFile defaults(home.filePath(QStringLiteral("config/Orvane/defaults.json")));
                return defaults.open(QIODevice::ReadOnly) && defaults.readAll().contains("Velkor.micID");
            },
            30s));
        QThread::msleep(1000);
        ASSERT_TRUE(t.act(button, QStringLiteral("Record"), QStringLiteral("Press")));
        ASSERT_TRUE(testing_support::spinUntil([&] { return !recordingFolder().isEmpty(); }, 60s));
    }

    // Keeps the screen changing, as a desktop in use does, until the
    // condition holds (looked at about twice a second) or the time is up.
    bool keepBusyUntil(const std::function<bool()>& condition, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        auto nextLook = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            m_windows.fill(m_busy, (m_shade += 0x050505) & 0xffffff);
            QThread::msleep(16);
            if (std::chrono::steady_clock::now() >= nextLook) {
                if (condition())
                    return true;
                nextLook = std::chrono::steady_clock::now() + 500ms;
            }
        }
        return false;
    }

    void keepBusyFor(std::chrono::seconds time)
    {
        keepBusyUntil([] { return false; }, time);
    }

    // The live banner once it names the cut movie and the failed audio.
    std::optional<QString> liveBannerNamingBoth()
    {
        std::optional<QString> shown;
        keepBusyUntil(
            [&] {
                shown = bannerStarting(tree().read(), QStringLiteral("Problems while recording"));
                return shown && shown->contains(QStringLiteral("The video file could not be written any further"))
                    && shown->contains(QStringLiteral("An audio file could not be written any further"));
            },
            60s);
        return shown;
    }

    // Every file the Output Files card lists, by name, once it shows.
    QStringList listedFiles()
    {
        const QList<AccessibleElement> elements = tree().readUntil(
            [](const auto& e) { return AccessibleTree::find(e, label, QStringLiteral("Output Files")) != nullptr; });
        QStringList names;
        for (const AccessibleElement& e : elements)
            if (e.role == label && e.has("showing")
                && QRegularExpression(QStringLiteral("^Recording .*\\.(mov|wav|srt|txt)$")).match(e.name).hasMatch())
                names << e.name;
        return names;
    }

private:
    X11TestWindows m_windows;
    xcb_window_t m_busy = m_windows.open({ .title = QStringLiteral("busy"), .x = 1500, .y = 800, .width = 64, .height = 64 });
    uint32_t m_shade = 0;
};

TEST_F(AppOnAFullDisk, TheDiskFillingUpDuringARecordingIsShownAtOnceAndTheStopTellsTheTruthAboutEveryFile)
{
    for (const bool bySignal : { false, true }) {
        SCOPED_TRACE(bySignal ? "ended by SIGTERM" : "stopped with Stop");
        if (bySignal) {
            TearDown();
            SetUp();
        }
        record();
        keepBusyFor(3s);
        fill(disk->filePath(QStringLiteral("filler")), 0);

        // Shown while the recording goes on with what can still be written.
        const std::optional<QString> live = liveBannerNamingBoth();
        ASSERT_TRUE(live) << AccessibleTree::describe(tree().read());
        EXPECT_TRUE(AccessibleTree::find(tree().read(), button, QStringLiteral("Stop"))) << "still recording";
        keepBusyFor(2s);

        QString told;
        if (bySignal) {
            ::kill(pid_t(app.processId()), SIGTERM);
            ASSERT_TRUE(app.waitForFinished(60000));
            EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(app.exitCode(), 1) << "a saving that failed is no quiet quit";
            told = QString::fromUtf8(app.readAllStandardError());
        } else {
            ASSERT_TRUE(tree().act(button, QStringLiteral("Stop"), QStringLiteral("Press")));
            const auto shown = bannerStarting(
                tree().readUntil([](const auto& e) { return bannerStarting(e, QStringLiteral("An error occurred while saving: ")).has_value(); }),
                QStringLiteral("An error occurred while saving: "));
            ASSERT_TRUE(shown) << AccessibleTree::describe(tree().read());
            told = *shown;
        }
        // The audio's failure, without calling the cut movie saved, then every problem.
        EXPECT_TRUE(told.contains(QStringLiteral(
            "An error occurred while saving: Could not write the audio file (the video file was not saved completely either): Recording ")))
            << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("the video was saved"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Problems during the recording (the files that were saved are kept):\n"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("The video file could not be written any further; it keeps what was written before: ")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("An audio file could not be written any further; it keeps what was written before: ")))
            << told.toStdString();

        const QString folder = QDir(outputFolder()).filePath(QDir(outputFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0));
        if (!bySignal) {
            const QStringList listed = listedFiles();
            EXPECT_EQ(listed.filter(QRegularExpression(QStringLiteral("\\.mov$"))).size(), 1) << listed.join(u' ').toStdString();
            EXPECT_EQ(listed.filter(QRegularExpression(QStringLiteral("\\.wav$"))).size(), 2) << listed.join(u' ').toStdString();
            for (const QString& name : listed) {
                const QFileInfo file(folder + u'/' + name);
                EXPECT_TRUE(file.isFile()) << name.toStdString();
                if (name.endsWith(QStringLiteral(".mov")) || name.endsWith(QStringLiteral(".wav"))) {
                    EXPECT_GT(file.size(), 0) << name.toStdString();
                }
            }
        }

        // The log holds the problems as they happened, and what the export did.
        ASSERT_TRUE(testing_support::spinUntil(
            [&] { return log().contains(QStringLiteral("The transcript was exported")) || log().contains(QStringLiteral("The transcript's export failed")); },
            30s))
            << log().toStdString();
        EXPECT_TRUE(log().contains(QRegularExpression(QStringLiteral("Recording problem: 0:\\d\\d The video file could not be written any further"))))
            << log().toStdString();
        EXPECT_TRUE(log().contains(QRegularExpression(QStringLiteral("Recording problem: 0:\\d\\d An audio file could not be written any further"))))
            << log().toStdString();
    }
}

// A disk with less than a megabyte free from the start: the few kilobytes of
// movie it takes are not called saved.
TEST_F(AppOnAFullDisk, AMovieThatHardlyStartedIsNotCalledSaved)
{
    fill(disk->filePath(QStringLiteral("filler")), 572 * 1024);
    record();
    keepBusyFor(4s);
    ASSERT_TRUE(tree().act(button, QStringLiteral("Stop"), QStringLiteral("Press")));
    const QString saving = QStringLiteral("An error occurred while saving: ");
    const auto told = bannerStarting(tree().readUntil([&](const auto& e) { return bannerStarting(e, saving).has_value(); }), saving);
    ASSERT_TRUE(told) << AccessibleTree::describe(tree().read());
    EXPECT_TRUE(told->startsWith(saving + QStringLiteral("Could not write the audio file (the video file was not saved completely either): ")))
        << told->toStdString();
    EXPECT_TRUE(told->contains(QStringLiteral("The video file could not be written any further"))) << told->toStdString();
    EXPECT_FALSE(told->contains(QStringLiteral("the video was saved"))) << told->toStdString();
}
