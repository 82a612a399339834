#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class AppModel;

// Ends the app without losing a recording. A request (the window closed, a
// quit signal) while recording runs the same stop as the Stop button and quits
// once it has saved; while a start is being prepared it lets the start finish
// and then stops, but closes the desktop's dialog that the start waits on (the
// start then fails and the app quits); while saving it waits. The stop it waits for exports without
// waiting longer for translations. Later requests change nothing. A stop whose
// saving failed is no quiet quit: asked by a signal, the error goes to stderr
// and the exit code is a failure; asked by the window, nothing quits and the
// window goes on showing the banner. When the saving takes longer than the
// limit, the transcript is saved as it stands and giveUp() ends the process:
// the movies and WAV files are readable as far as they were written.
class AppQuitter final : public QObject {
    Q_OBJECT
public:
    enum class Reason { windowClosed,
                        signal };

    static constexpr std::chrono::milliseconds defaultLimit { 20'000 };

    AppQuitter(AppModel& model, std::function<void(int exitCode)> quit, std::function<void()> giveUp,
               std::chrono::milliseconds limit = defaultLimit, QObject* parent = nullptr);

    void request(Reason reason);
    // quit() has been called.
    bool hasQuit() const { return m_quit; }

private:
    void advance();
    void limitReached();
    void quit(int exitCode);

    AppModel& m_model;
    std::function<void(int)> m_quitFunction;
    std::function<void()> m_giveUp;
    QTimer m_limit;
    bool m_requested = false;
    bool m_bySignal = false;
    // A stop ran or was waited for since the request.
    bool m_sawStop = false;
    bool m_quit = false;
};
