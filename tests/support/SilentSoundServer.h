#pragma once

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

// A socket in the sound server's place that takes every connection and never
// says a word: what a hung server looks like to a client.
class SilentSoundServer {
public:
    SilentSoundServer();
    ~SilentSoundServer();

    SilentSoundServer(const SilentSoundServer&) = delete;
    SilentSoundServer& operator=(const SilentSoundServer&) = delete;

    std::string server() const { return "unix:" + m_socket.toStdString(); }
    // Connections taken so far.
    int accepted() const { return m_accepted.load(); }

private:
    void acceptAll();

    QTemporaryDir m_dir;
    QString m_socket;
    int m_listener = -1;
    std::atomic<bool> m_stopping = false;
    std::atomic<int> m_accepted = 0;
    std::vector<int> m_clients;
    std::thread m_thread;
};
