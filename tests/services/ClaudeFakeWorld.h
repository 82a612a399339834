/*
 * Sets up a throwaway folder tree and process environment in which tests run a fake `claude`
 * instead of the real one. A test writes a script, passes `system()` or `systemReader()` to the
 * code under test, then reads the JSON lines the fake left in its log. The world must outlive the
 * children and cores that use its paths, since the folder goes away with it.
 */
#pragma once

#include "services/ClaudeDiscovery.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>

// GoogleTest finds this overload by argument type and uses it to show a `QString` as readable text
// when an expectation fails.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// A private machine for the translator: a home folder, a bin folder whose
// `claude` is the fake, the fake's log and script, and a temporary folder of
// its own. Nothing outside it is searched.
class ClaudeFakeWorld {
public:
    ClaudeFakeWorld()
    {
        EXPECT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        QDir(root.path()).mkpath(QStringLiteral("home"));
        QDir(root.path()).mkpath(QStringLiteral("tmp"));
        // This is a symbolic link, so a test may remove or replace `bin/claude` without touching
        // the fake itself.
        EXPECT_TRUE(QFile::link(QStringLiteral(FAKE_CLAUDE_PATH), executable()));
        previousTemp = qgetenv("TMPDIR");
        // `TMPDIR` applies to the whole process, which is why the old value is saved first and
        // restored by the destructor.
        qputenv("TMPDIR", QFile::encodeName(path(QStringLiteral("tmp"))));
    }

    ~ClaudeFakeWorld()
    {
        // A null value means the variable was not set at all, so it is unset again rather than set
        // to an empty text.
        if (previousTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTemp);
    }

    QString path(const QString& name) const { return root.path() + QLatin1Char('/') + name; }
    QString executable() const { return path(QStringLiteral("bin/claude")); }
    QString logPath() const { return path(QStringLiteral("fake.log")); }

    ClaudeSystem system() const
    {
        ClaudeSystem system;
        // The runner's own variables stay in place unless they are overridden below.
        system.environment = QProcessEnvironment::systemEnvironment();
        system.environment.insert(QStringLiteral("PATH"), path(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
        system.environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        system.environment.insert(QStringLiteral("FAKE_CLAUDE_LOG"), logPath());
        system.environment.insert(QStringLiteral("FAKE_CLAUDE_SCRIPT"), path(QStringLiteral("script")));
        system.home = path(QStringLiteral("home"));
        system.userName = QStringLiteral("tester");
        system.installerFolders = {};
        return system;
    }

    std::function<ClaudeSystem()> systemReader() const
    {
        // The lambda holds a copy made when `systemReader()` is called, so it does not refer back
        // to this object.
        return [system = system()] { return system; };
    }

    void script(const QByteArray& text) const
    {
        QFile file(path(QStringLiteral("script")));
        // `ASSERT_TRUE` leaves this function only; the calling test runs on with the old script.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // The fake's records of one event ("start" or "message"), oldest first.
    QList<QJsonObject> log(const QString& event, const QString& mode = {}) const
    {
        QList<QJsonObject> records;
        QFile file(logPath());
        // Before a child has written anything there is no log, which counts as no records.
        if (!file.open(QIODevice::ReadOnly))
            return records;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // The piece after the last newline, or a half-written line, parses to an empty object
            // and matches no event name the tests ask for.
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            if (record.value(QStringLiteral("event")).toString() == event
                && (mode.isEmpty() || record.value(QStringLiteral("mode")).toString() == mode))
                records << record;
        }
        return records;
    }

    QList<qint64> conversationPids() const
    {
        QList<qint64> pids;
        for (const QJsonObject& start : log(QStringLiteral("start"), QStringLiteral("conversation")))
            pids << start.value(QStringLiteral("pid")).toInteger();
        return pids;
    }

    // Which child answered each message, in order.
    QList<qint64> messagePids() const
    {
        QList<qint64> pids;
        for (const QJsonObject& message : log(QStringLiteral("message")))
            pids << message.value(QStringLiteral("pid")).toInteger();
        return pids;
    }

    // Files left in the core's work folder (there is one work folder per core).
    QStringList workFiles() const
    {
        QStringList files;
        for (const QString& folder : QDir(path(QStringLiteral("tmp"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            files << QDir(path(QStringLiteral("tmp/")) + folder).entryList(QDir::Files);
        return files;
    }

    // Signal 0 checks for existence without sending anything. A child that has ended but was not
    // yet reaped still counts as alive, so false means reaped too. A pid of 0 addresses the
    // caller's own process group and gives true.
    static bool alive(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }

private:
    QTemporaryDir root;
    QByteArray previousTemp;
};
