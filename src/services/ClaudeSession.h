#pragma once

#include "services/ClaudeChild.h"
#include "services/ClaudeDiscovery.h"
#include "services/ClaudeOutputPipe.h"
#include "services/ClaudeStreamJSONReader.h"

#include <QPointer>
#include <QProcess>

#include <memory>

// One running conversation child.
class ClaudeSession {
public:
    // Starts the child; throws a ClaudeSystemError when it cannot be started.
    ClaudeSession(const QString& executable, const QString& workDirectory, const ClaudeSystem& system,
                  const ClaudeLimits& limits);
    ~ClaudeSession();
    ClaudeSession(const ClaudeSession&) = delete;
    ClaudeSession& operator=(const ClaudeSession&) = delete;

    // Writes one user message with the given body.
    void send(const QString& body);
    // Ends the child; never fails.
    void close();
    bool isRunning() const;

    const std::shared_ptr<StreamJSONReader> reader = std::make_shared<StreamJSONReader>();
    // Translations finished on this child; counted by the core.
    qint64 turns = 0;

private:
    ClaudeOutputPipe output;
    QPointer<QProcess> process;
    double killGrace;
};
