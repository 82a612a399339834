#pragma once

#include <QList>
#include <QObject>

#include <csignal>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C, a kill) into a
// Qt signal on the thread that made this object, so that the app can save a
// recording before it ends. The handler only writes a byte into a pipe that
// the event loop watches. A signal that was ignored when this was made (as
// nohup ignores SIGHUP) stays ignored. One at a time; the destructor puts back
// what was there before.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    static constexpr int handledCount = 3;

    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // The quit signals that were ignored when this was made, and stay so.
    QList<int> keptIgnored() const;

signals:
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_before[handledCount] {};
    bool m_installed[handledCount] {};
};
