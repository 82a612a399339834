/*
 * Runs a child process once with its standard output going to a uniquely named file in the work
 * folder, then returns what the file holds. The child's exit, a failed start and the time-out
 * compete for one gate, and the winner completes the promise that the coroutine waits on. Once
 * that wait is over, the file is removed whether the run failed or not. A separate helper cuts a
 * JSON object out of surrounding text.
 */
#include "services/ClaudeOneShot.h"

#include "services/ClaudeStreamJSONReader.h"
#include "services/ClaudeTranslationError.h"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QJsonDocument>
#include <QPointer>
#include <QPromise>
#include <QUuid>

#include <memory>

namespace {

// What ends a run: the child's termination status or an error.
struct RunCall {
    OneShotGate gate;
    QPromise<int> status;
};

void finishWithError(RunCall& call, std::exception_ptr error)
{
    call.status.setException(error);
    call.status.finish();
}

}

QCoro::Task<QByteArray> runOnce(QString executable, QStringList arguments, QString workDirectory, double timeout,
                                ClaudeSystem system, ClaudeLimits limits)
{
    const QString outPath = workDirectory + QStringLiteral("/out-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".txt");
    QFile out(outPath);
    // Opening creates the file before the child exists, so an unwritable folder is reported
    // without starting anything.
    if (!out.open(QIODevice::WriteOnly))
        throw ClaudeSystemError(out.errorString());

    // The exit handler and the timer each hold a share, so the gate and the promise stay valid for
    // whichever fires last, even after this coroutine has returned.
    auto call = std::make_shared<RunCall>();
    call->status.start();
    QFuture<int> finished = call->status.future();

    QProcess* process = newClaudeProcess(executable, arguments, claudeEnvironment(executable, system), workDirectory);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardOutputFile(outPath);
    QObject::connect(process, &QProcess::finished, process, [call, process](int, QProcess::ExitStatus) {
        // A child killed by a signal reports the signal's number.
        const int status = process->exitCode();
        call->gate.pass([&] {
            call->status.addResult(status);
            call->status.finish();
        });
    });

    if (!startClaudeProcess(process)) {
        const QString description = process->errorString();
        call->gate.pass([&] { finishWithError(*call, std::make_exception_ptr(ClaudeSystemError(description))); });
    } else {
        // The process object may be gone when the timer fires. After a time-out, the exit that
        // follows the stop finds the gate used and changes nothing.
        QPointer<QProcess> child(process);
        afterSeconds(timeout, [call, child, timeout, limits] {
            call->gate.pass([&] {
                stopClaudeProcess(child, limits.killGrace);
                finishWithError(*call, std::make_exception_ptr(ClaudeTranslationError(ClaudeTexts::runTimedOut(timeout))));
            });
        });
    }

    std::exception_ptr failure;
    int status = 0;
    try {
        status = co_await finished;
    } catch (...) {
        // Held back so that the file is closed and removed before the error goes on to the caller.
        failure = std::current_exception();
    }
    if (failure) {
        out.close();
        QFile::remove(outPath);
        std::rethrow_exception(failure);
    }

    QByteArray output;
    // A status answer is a few lines; a child that printed more is not read whole.
    if (QFile reader(outPath); reader.open(QIODevice::ReadOnly))
        output = reader.read(StreamJSONReader::maxLineBytes);
    out.close();
    QFile::remove(outPath);
    // Output outweighs the exit code: status 1 with some text returns the text, status 1 with an
    // empty file throws.
    if (status != 0 && output.isEmpty())
        throw ClaudeTranslationError(ClaudeTexts::exitCode(status));
    co_return output;
}

std::optional<QJsonObject> extractJSONObject(const QString& text)
{
    QStringList kept;
    for (const QString& line : text.trimmed().split(QLatin1Char('\n'))) {
        QStringView inner(line);
        while (!inner.isEmpty() && (inner.front() == QLatin1Char(' ') || inner.front() == QLatin1Char('\t')))
            inner = inner.mid(1);
        if (!inner.startsWith(QLatin1String("```")))
            kept << line;
    }
    const QString joined = kept.join(QLatin1Char('\n'));
    // Text outside the braces is cut off: in ok {"a":1} done they stand at 3 and 9, so 7
    // characters are parsed.
    const qsizetype open = joined.indexOf(QLatin1Char('{'));
    const qsizetype close = joined.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || open >= close)
        return std::nullopt;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(joined.mid(open, close - open + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}
