#pragma once

#include "core/Types.h"
#include "core/VKText.h"
#include "services/ClaudeChild.h"
#include "services/ClaudeDiscovery.h"
#include "services/ClaudeSession.h"

#include <QObject>

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// Owns the long-lived conversation child and admits one translation at a
// time, in call order. Lives on the GUI thread; callers wait by suspending.
class ClaudeTranslatorCore {
public:
    // system is read afresh for every lookup and every child.
    explicit ClaudeTranslatorCore(std::function<ClaudeSystem()> system = &ClaudeSystem::current, ClaudeLimits limits = {});
    ~ClaudeTranslatorCore();
    ClaudeTranslatorCore(const ClaudeTranslatorCore&) = delete;
    ClaudeTranslatorCore& operator=(const ClaudeTranslatorCore&) = delete;

    // Nothing when translation can be used, otherwise why not. Never fails.
    QCoro::Task<std::optional<VKText>> checkAvailability();
    QCoro::Task<Translation> translate(QString text, QStringList context);
    // The current child when it is still usable, else a new one.
    std::shared_ptr<ClaudeSession> startSession(const QString& executable);

    // The gate: first in, first out, handed straight to the next waiter.
    struct Admission {
        ClaudeTranslatorCore& core;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> caller);
        void await_resume() const noexcept { }
    };
    Admission acquire() { return { *this }; }
    void release();
    // Held from admission on: releases the gate on every way out.
    struct Admitted {
        ClaudeTranslatorCore& core;
        ~Admitted() { core.release(); }
    };

    const std::shared_ptr<ClaudeSession>& session() const { return m_session; }
    bool busy() const { return m_busy; }
    // Created on first read, owner-only, and kept for the core's life.
    const QString& workDirectory();

private:
    void closeSession();

    std::function<ClaudeSystem()> m_system;
    ClaudeLimits m_limits;
    std::shared_ptr<ClaudeSession> m_session;
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiters;
    std::optional<QString> m_workDirectory;
    // Queued resumptions die with the core.
    QObject m_context;
};
