/*
 * Gives a child process the system's environment with its home and XDG folders moved into the
 * given one, and ends such a process, by force if need be.
 */
#include "support/BuiltApp.h"

QProcessEnvironment builtAppEnvironment(const QDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral(".local/state")));
    // An inherited value could point to the real desktop folder.
    env.remove(QStringLiteral("XDG_DESKTOP_DIR"));
    // The app's leaks at a forced end are not these tests' business.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}

void endBuiltApp(QProcess& app, int graceMilliseconds)
{
    app.terminate();
    if (!app.waitForFinished(graceMilliseconds)) {
        app.kill();
        // Killing does not wait, so the end is awaited separately.
        app.waitForFinished(5000);
    }
}
