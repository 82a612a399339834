#include "AccessibleTree.h"
#include "support/BuiltApp.h"

#include "support/ShareDialog.h"
#include "support/TestSupport.h"
#include "support/WaylandTestSession.h"
#include "support/WhisperTestModel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

// The built app as a Wayland client of the headless GNOME session, pressed and
// read through AT-SPI there, with the portal calls on the session bus watched.
class AppOnWayland : public ::testing::Test {
protected:
    QTemporaryDir root;
    QProcess monitor;
    QProcess app;

    void SetUp() override
    {
        ASSERT_TRUE(WaylandTestSession::enter());
        ASSERT_TRUE(root.isValid());
        const QDir home(root.path());
        home.mkpath(QStringLiteral("Desktop"));
        // The speech model in place, as after its first download.
        const QString models = home.filePath(QStringLiteral(".local/share/Orvane/models"));
        ASSERT_TRUE(QDir().mkpath(models));
        ASSERT_FALSE(whisperTestModelPath().isEmpty());
        ASSERT_TRUE(QFile::link(whisperTestModelPath(), models + QStringLiteral("/ggml-base-q5_1.bin")));

        monitor.start(QStringLiteral("stdbuf"),
                      { QStringLiteral("-oL"), QStringLiteral("dbus-monitor"), QStringLiteral("--session"),
                        QStringLiteral("type='method_call',interface='org.freedesktop.portal.ScreenCast'") });
        ASSERT_TRUE(monitor.waitForStarted(10000));
        // Its own name comes first: from then on it sees the calls.
        ASSERT_TRUE(testing_support::spinUntil([&] { return portalCalls().contains("NameAcquired"); }, 10s));

        QProcessEnvironment env = builtAppEnvironment(home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(ORVANE_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    void TearDown() override
    {
        for (QProcess* process : { &app, &monitor }) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->kill();
            process->waitForFinished(5000);
        }
    }

    QByteArray& portalCalls()
    {
        m_calls += monitor.readAllStandardOutput();
        return m_calls;
    }

    // The app's accessible tree, read and pressed as a screen reader does.
    AccessibleTree tree() const
    {
        return AccessibleTree(QString::fromUtf8(std::getenv("ORVANE_TEST_WAYLAND_BUS")), app.processId());
    }

    bool press(const QString& button)
    {
        return testing_support::spinUntil(
            [&] { return tree().act(QStringLiteral("push button"), button, QStringLiteral("Press")); }, 60s);
    }

    bool shows(const QString& text)
    {
        const QList<AccessibleElement> shown = tree().readUntil(
            [&](const QList<AccessibleElement>& elements) {
                return std::any_of(elements.begin(), elements.end(), [&](const AccessibleElement& e) { return e.name == text; });
            },
            20s);
        return std::any_of(shown.begin(), shown.end(), [&](const AccessibleElement& e) { return e.name == text; });
    }

    static QString owner(const QString& name)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(std::getenv("ORVANE_TEST_WAYLAND_BUS")),
                                                            QStringLiteral("app-on-wayland"));
        return bus.interface()->serviceOwner(name).value();
    }

private:
    QByteArray m_calls;
};

}

// The desktop is told which window its dialog belongs to, so that it keeps the
// dialog above it; while the dialog waits the window says so; a quit then
// closes the dialog at once (it would hold the start for minutes) and quits.
// GNOME's backend 43 ends whenever a request whose dialog is open is closed,
// by the app or by the portal once the app is gone (the test session starts it
// again), so only the portal itself is seen to go on.
TEST_F(AppOnWayland, TheShareDialogBelongsToTheWindowAndAQuitWhileItIsOpenClosesIt)
{
    const QString portal = owner(QStringLiteral("org.freedesktop.portal.Desktop"));
    ASSERT_FALSE(portal.isEmpty());
    ASSERT_TRUE(press(QStringLiteral("English")));
    ASSERT_TRUE(press(QStringLiteral("Record")));
    ASSERT_TRUE(ShareDialog::waitUntilShown());

    const QRegularExpression start(QStringLiteral("member=Start\\n\\s*object path \"[^\"]*\"\\n\\s*string \"([^\"]*)\""));
    QRegularExpressionMatch call;
    ASSERT_TRUE(testing_support::spinUntil([&] { return (call = start.match(QString::fromUtf8(portalCalls()))).hasMatch(); }, 10s))
        << portalCalls().toStdString();
    EXPECT_TRUE(call.captured(1).startsWith(QStringLiteral("wayland:"))) << call.captured(1).toStdString();
    EXPECT_GT(call.captured(1).size(), QStringLiteral("wayland:").size());
    EXPECT_TRUE(shows(QStringLiteral("Answer the dialog")));

    QElapsedTimer quitting;
    quitting.start();
    ASSERT_EQ(::kill(pid_t(app.processId()), SIGTERM), 0);
    // Far below the dialog's five minutes and the quit's 20 s limit, past which it gives up.
    ASSERT_TRUE(app.waitForFinished(10000));
    std::printf("The app quit %lld ms after the signal\n", static_cast<long long>(quitting.elapsed()));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), EXIT_SUCCESS);
    EXPECT_TRUE(ShareDialog::waitUntilGone());
    EXPECT_EQ(owner(QStringLiteral("org.freedesktop.portal.Desktop")), portal) << "the desktop's portal ended";
}
