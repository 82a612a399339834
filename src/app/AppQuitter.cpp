#include "app/AppQuitter.h"

#include "app/AppModel.h"
#include "platform/logging/LogCategories.h"

AppQuitter::AppQuitter(AppModel& model, std::function<void()> quit, std::function<void()> giveUp,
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
}

void AppQuitter::request()
{
    if (m_requested)
        return;
    m_requested = true;
    qCInfo(appLog) << "The app is asked to end";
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
        m_quit = true;
        m_limit.stop();
        m_quitFunction();
        break;
    case Kind::recording:
        qCInfo(appLog) << "A recording runs: it is stopped and saved before the app ends";
        m_model.toggleRecording();
        break;
    case Kind::preparing:
    case Kind::finishing: break;
    }
}

void AppQuitter::limitReached()
{
    if (m_quit)
        return;
    qCCritical(appLog) << "The saving did not end in time; the transcript is saved as it stands and the app ends at once";
    m_model.flushLiveTranscript();
    m_giveUp();
}
