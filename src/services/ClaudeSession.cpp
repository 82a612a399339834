/*
 * Ties one child to its reader: standard output arrives through the session's own pipe, error
 * output through Qt's signal. Messages go out on the child's standard input, and the answers are
 * collected from the reader. Bad output, the end of output, the child's exit and closing the
 * session all end in the reader or the child being finished.
 */
#include "services/ClaudeSession.h"

#include "services/ClaudeConversation.h"
#include "services/ClaudeTranslationError.h"

ClaudeSession::ClaudeSession(const QString& executable, const QString& workDirectory, const ClaudeSystem& system,
                             const ClaudeLimits& limits)
    : killGrace(limits.killGrace)
{
    QProcess* child = newClaudeProcess(executable, ClaudeConversation::arguments(),
                                       claudeEnvironment(executable, system), workDirectory, output.childEnd());
    child->setProcessChannelMode(QProcess::SeparateChannels);
    // The callbacks share the reader, not the session, so a late signal or timer never touches a
    // destroyed session.
    const std::shared_ptr<StreamJSONReader> lines = reader;
    QObject::connect(child, &QProcess::readyReadStandardError, child,
                     [lines, child] { lines->receiveStderr(child->readAllStandardError()); });
    const double endOfOutputDelay = limits.endOfOutputDelay;
    // The pipe stays open while a process started by the child still holds it, so the exit also
    // ends the reader, after a delay that lets remaining output arrive.
    QObject::connect(child, &QProcess::finished, child, [lines, endOfOutputDelay] {
        afterSeconds(endOfOutputDelay, [lines] { lines->finish(); });
    });
    if (!startClaudeProcess(child))
        throw ClaudeSystemError(child->errorString());
    const QPointer<QProcess> guarded(child);
    const double grace = killGrace;
    output.childStarted(
        [lines, guarded, grace](const QByteArray& bytes) {
            if (lines->receive(bytes))
                return true;
            // Bad output: this child is done with.
            stopClaudeProcess(guarded, grace);
            return false;
        },
        [lines] { lines->finish(); });
    process = child;
}

ClaudeSession::~ClaudeSession()
{
    close();
}

void ClaudeSession::send(const QString& body)
{
    // The line feed completes the record, and a partly accepted write counts as a failure.
    const QByteArray line = ClaudeConversation::userMessageLine(body) + '\n';
    if (!isRunning() || process->write(line) != line.size())
        throw ClaudeTranslationError(
            ClaudeConversation::appendingStderrTail(ClaudeTexts::sendFailed(), reader->stderrText()));
}

void ClaudeSession::close()
{
    // The pipe goes first so that no more output is delivered; finishing the reader last fails a
    // request still waiting.
    output.close();
    if (process) {
        process->closeWriteChannel();
        stopClaudeProcess(process, killGrace);
    }
    reader->finish();
}

bool ClaudeSession::isRunning() const
{
    return process && process->state() == QProcess::Running;
}
