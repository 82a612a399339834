/*
 * Drives a quit request through the model's phases until the app may end. request() records who
 * asked, starts the time limit and calls advance(), which runs again on each phase or dialog
 * change and takes the step the current phase calls for. A request during a recording thus goes
 * from recording through finishing to idle, where the outcome of the stop decides between quitting
 * and staying open.
 */
#include "app/AppQuitter.h"

#include "app/AppModel.h"
#include "platform/logging/LogCategories.h"

#include <cstdio>
#include <cstdlib>

AppQuitter::AppQuitter(AppModel& model, std::function<void(int)> quit, std::function<void()> giveUp,
                       std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_quitFunction(std::move(quit))
    , m_giveUp(std::move(giveUp))
{
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer);
    m_limit.setInterval(limit);
    connect(&m_limit, &QTimer::timeout, this, &AppQuitter::limitReached);
    connect(&m_model, &AppModel::phaseChanged, this, &AppQuitter::advance);
    connect(&m_model, &AppModel::desktopDialogOpenChanged, this, &AppQuitter::advance);
}

void AppQuitter::request(Reason reason)
{
    // A signal after a close still ends the process, whatever the saving did.
    m_bySignal = m_bySignal || reason == Reason::signal;
    // The reason is noted before this return, so a close followed by a signal during the same
    // saving still exits with a failure if that saving fails.
    if (m_requested)
        return;
    m_requested = true;
    qCInfo(appLog) << "The app is asked to end";
    // Started before advance(), which may settle the request and stop the timer before it returns;
    // started afterwards, the timer would run on.
    m_limit.start();
    advance();
}

void AppQuitter::advance()
{
    if (!m_requested || m_quit)
        return;
    using Kind = AppModel::Phase::Kind;
    switch (m_model.phase().kind) {
    case Kind::idle:
        // A failure from before this request doesn't count: with m_sawStop false, the app quits
        // with success even if lastStopFailed() is true.
        if (!m_sawStop || !m_model.lastStopFailed()) {
            quit(EXIT_SUCCESS);
        } else if (m_bySignal) {
            qCWarning(appLog) << "The saving failed; the app ends with a failure";
            if (const auto& error = m_model.errorMessage())
                std::fprintf(stderr, "%s\n", qPrintable(error->in(m_model.language())));
            quit(EXIT_FAILURE);
        } else {
            // The banner shows what failed; the user acts, and a later close quits.
            qCWarning(appLog) << "The saving failed; the window stays open with its banner";
            // Clearing both flags makes the next close a fresh request, which finds the model idle
            // with no stop seen and quits.
            m_requested = false;
            m_sawStop = false;
            m_limit.stop();
        }
        break;
    case Kind::recording:
        qCInfo(appLog) << "A recording runs: it is stopped and saved before the app ends";
        // Set before the toggle, because a phase change inside toggleRecording() would re-enter
        // advance(), whose idle case reads it.
        m_sawStop = true;
        m_model.toggleRecording();
        break;
    case Kind::finishing:
        m_sawStop = true;
        m_model.endTranslationWait();
        break;
    case Kind::preparing:
        // The desktop's dialog would hold the start for minutes: closed, the start fails at once.
        if (m_model.desktopDialogOpen()) {
            qCInfo(appLog) << "The desktop's dialog is open: it is closed, so that the start ends";
            m_model.closeDesktopDialog();
        }
        break;
    }
}

void AppQuitter::quit(int exitCode)
{
    // Set first, so that later model changes are ignored and hasQuit() already answers true while
    // the quit function runs.
    m_quit = true;
    m_limit.stop();
    m_quitFunction(exitCode);
}

void AppQuitter::limitReached()
{
    if (m_quit)
        return;
    qCCritical(appLog) << "The saving did not end in time; the transcript is saved as it stands and the app ends at once";
    m_model.flushLiveTranscript();
    m_giveUp();
}
