#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

// The waits of the claude process layer, in seconds. Tests shorten them.
struct ClaudeLimits {
    double statusTimeout = 20.0;
    double answerTimeout = 60.0;
    int turnsPerChild = 20;
    // How long after a child's exit its output counts as ended.
    double endOfOutputDelay = 0.5;
    // How long a child may ignore the polite terminate request before it is killed.
    double killGrace = 3.0;
};

// Runs fn once on the GUI thread after the given number of seconds.
void afterSeconds(double seconds, std::function<void()> fn);

// A child process of the app's own: it lives until the child is gone and
// reaped, whoever started it. Start failures are reported by start(). A
// given output descriptor becomes the child's standard output.
QProcess* newClaudeProcess(const QString& executable, const QStringList& arguments,
                           const QProcessEnvironment& environment, const QString& workDirectory,
                           int outputDescriptor = -1);

// Starts the child; false (with the process's description in errorString())
// when it could not be started, in which case the process is already on its
// way out.
bool startClaudeProcess(QProcess* process);

// The polite terminate request, then a kill after the grace period when the
// child ignores it.
void stopClaudeProcess(QProcess* process, double killGrace);

// Ends every child still running and waits until each is reaped: the polite
// terminate request to all, then a kill for those that outlive the grace
// period. For the app's end, after its event loop has stopped, so that no child
// outlives the app or is left for the process objects' teardown to kill.
void endClaudeProcesses(double killGrace);
