#include "services/ClaudeChild.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <csignal>
#include <mutex>
#include <unistd.h>

namespace {

// Linux has no per-descriptor guard against SIGPIPE: a child that dies
// mid-write must not kill the app, so the app ignores the signal.
void ignoreBrokenPipeInApp()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

int milliseconds(double seconds)
{
    return seconds <= 0 ? 0 : int(seconds * 1000.0 + 0.5);
}

// Every child made here that has not been deleted yet; GUI thread only.
QList<QPointer<QProcess>>& madeChildren()
{
    static QList<QPointer<QProcess>> children;
    return children;
}

}

void afterSeconds(double seconds, std::function<void()> fn)
{
    // While the application object is torn down nothing runs any more.
    if (!QCoreApplication::instance())
        return;
    // Coarse timers may fire up to 5 % early, a whole second on the answer's limit.
    QTimer::singleShot(milliseconds(seconds), Qt::PreciseTimer, QCoreApplication::instance(), std::move(fn));
}

QProcess* newClaudeProcess(const QString& executable, const QStringList& arguments,
                           const QProcessEnvironment& environment, const QString& workDirectory,
                           int outputDescriptor)
{
    ignoreBrokenPipeInApp();
    // Parented to the application so that a child still running at exit is
    // killed and reaped by the process object's own teardown.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(executable);
    process->setArguments(arguments);
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(workDirectory);
    if (outputDescriptor >= 0)
        process->setStandardOutputFile(QProcess::nullDevice());
    // An ignored signal stays ignored across exec; the child gets the default
    // back. The modifier runs after the standard channels were set up, so the
    // given descriptor replaces the null device.
    process->setChildProcessModifier([outputDescriptor] {
        ::signal(SIGPIPE, SIG_DFL);
        if (outputDescriptor >= 0 && ::dup2(outputDescriptor, STDOUT_FILENO) < 0)
            ::_exit(127);
    });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QList<QPointer<QProcess>>& children = madeChildren();
    children.removeAll(nullptr);
    children.append(process);
    return process;
}

bool startClaudeProcess(QProcess* process)
{
    process->start();
    // Returns as soon as the exec has succeeded or failed.
    if (process->waitForStarted(-1))
        return true;
    process->deleteLater();
    return false;
}

void stopClaudeProcess(QProcess* process, double killGrace)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    QPointer<QProcess> guarded(process);
    afterSeconds(killGrace, [guarded] {
        if (guarded && guarded->state() != QProcess::NotRunning)
            guarded->kill();
    });
}

void endClaudeProcesses(double killGrace)
{
    // A copy: a child's finished handlers run inside the waits below.
    const QList<QPointer<QProcess>> children = madeChildren();
    for (const QPointer<QProcess>& child : children)
        if (child && child->state() != QProcess::NotRunning)
            child->terminate();
    const QDeadlineTimer grace(milliseconds(killGrace));
    for (const QPointer<QProcess>& child : children) {
        if (!child || child->state() == QProcess::NotRunning)
            continue;
        if (child->waitForFinished(int(grace.remainingTime())) || !child)
            continue;
        child->kill();
        child->waitForFinished(milliseconds(killGrace));
    }
}
