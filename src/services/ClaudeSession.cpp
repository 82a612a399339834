#include "services/ClaudeSession.h"

#include "services/ClaudeConversation.h"
#include "services/ClaudeTranslationError.h"

ClaudeSession::ClaudeSession(const QString& executable, const QString& workDirectory, const ClaudeSystem& system,
                             const ClaudeLimits& limits)
    : killGrace(limits.killGrace)
{
    QProcess* child = newClaudeProcess(executable, ClaudeConversation::arguments(),
                                       claudeEnvironment(executable, system), workDirectory);
    child->setProcessChannelMode(QProcess::SeparateChannels);
    const std::shared_ptr<StreamJSONReader> output = reader;
    QObject::connect(child, &QProcess::readyReadStandardOutput, child,
                     [output, child] { output->receive(child->readAllStandardOutput()); });
    QObject::connect(child, &QProcess::readChannelFinished, child, [output] { output->finish(); });
    QObject::connect(child, &QProcess::readyReadStandardError, child,
                     [output, child] { output->receiveStderr(child->readAllStandardError()); });
    const double endOfOutputDelay = limits.endOfOutputDelay;
    QObject::connect(child, &QProcess::finished, child, [output, endOfOutputDelay] {
        afterSeconds(endOfOutputDelay, [output] { output->finish(); });
    });
    if (!startClaudeProcess(child))
        throw ClaudeSystemError(child->errorString());
    process = child;
}

ClaudeSession::~ClaudeSession()
{
    close();
}

void ClaudeSession::send(const QString& body)
{
    const QByteArray line = ClaudeConversation::userMessageLine(body) + '\n';
    if (!isRunning() || process->write(line) != line.size())
        throw ClaudeTranslationError(
            ClaudeConversation::appendingStderrTail(ClaudeTexts::sendFailed(), reader->stderrText()));
}

void ClaudeSession::close()
{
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
