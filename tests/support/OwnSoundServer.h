#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A PulseAudio daemon of the test's own, with one null sink "own_speakers" as
// its default output and a microphone "own_mic" fed by playing into the sink
// "own_mic_feed", so that a test can end it and start it again without
// touching the shared test server.
class OwnSoundServer {
public:
    OwnSoundServer();
    ~OwnSoundServer();

    // Returns once the server answers.
    void start();
    // Ends it by its process id.
    void stop();
    // Stops it as a hung server (SIGSTOP): it holds its connections and answers nothing.
    void pause();
    // Lets it run again (SIGCONT).
    void resume();

    QString server() const { return QStringLiteral("unix:") + m_socket; }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_process;
};
