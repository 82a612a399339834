#pragma once

#include <QByteArray>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

// A one-file HTTP/1.1 server on 127.0.0.1 for download tests, on a thread of
// its own. Every GET gets the body (with its full Content-Length), in writes
// of writeSize bytes with a pause after each (none by default: a fast server);
// with breakOffAfter it closes the connection after that many bytes; with
// redirectFirst the first request is sent on to the same file elsewhere.
class LocalHttpServer {
public:
    struct Reply {
        QByteArray body;
        qint64 breakOffAfter = -1;
        int status = 200;
        bool redirectFirst = false;
        qint64 writeSize = 65536;
        std::chrono::milliseconds pause { 0 };
    };

    explicit LocalHttpServer(Reply reply);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    QUrl url() const;
    int requests() const { return m_requests; }

private:
    void serve();

    const Reply m_reply;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<int> m_requests = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};
