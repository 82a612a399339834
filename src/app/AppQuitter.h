#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class AppModel;

// Ends the app without losing a recording. A request (the window closed, a
// quit signal) while recording runs the same stop as the Stop button and quits
// once it has saved; while a start is being prepared it lets the start finish
// and then stops; while saving it waits. Later requests change nothing. When
// the saving takes longer than the limit, the transcript is saved as it stands
// and giveUp() ends the process: the movies and WAV files are readable as far
// as they were written.
class AppQuitter final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultLimit { 20'000 };

    AppQuitter(AppModel& model, std::function<void()> quit, std::function<void()> giveUp,
               std::chrono::milliseconds limit = defaultLimit, QObject* parent = nullptr);

    void request();
    // quit() has been called.
    bool hasQuit() const { return m_quit; }

private:
    void advance();
    void limitReached();

    AppModel& m_model;
    std::function<void()> m_quitFunction;
    std::function<void()> m_giveUp;
    QTimer m_limit;
    bool m_requested = false;
    bool m_quit = false;
};
