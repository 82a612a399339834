#pragma once

#include "platform/threading/Guarded.h"
#include "services/ClaudeChild.h"
#include "services/ClaudeDiscovery.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>
#include <utility>

// Lets exactly one of several racing events finish a waiting call.
class OneShotGate {
public:
    // Runs finish (outside the lock) only for the first caller.
    template <class F>
    void pass(F&& finish)
    {
        if (std::exchange(*m_used.lock(), true))
            return;
        finish();
    }

private:
    Guarded<bool> m_used { false };
};

// Starts `executable` once with `arguments` in `workDirectory`, with no input
// and no error output, and returns what it printed. Throws the time-out text
// when it takes longer than `timeout` seconds, the exit-code text when it
// fails without printing anything, and a ClaudeSystemError when the output
// file cannot be opened or the child cannot be started.
QCoro::Task<QByteArray> runOnce(QString executable, QStringList arguments, QString workDirectory, double timeout,
                                ClaudeSystem system, ClaudeLimits limits);

// The first JSON object in a text that may hold other lines and code fences.
std::optional<QJsonObject> extractJSONObject(const QString& text);
