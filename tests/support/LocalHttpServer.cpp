#include "support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

LocalHttpServer::LocalHttpServer(Reply reply)
    : m_reply(std::move(reply))
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(m_listener, 8);
    socklen_t length = sizeof(address);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer()
{
    m_stopping = true;
    m_thread.join();
    close(m_listener);
}

QUrl LocalHttpServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/model.bin").arg(m_port)); }

void LocalHttpServer::serve()
{
    while (!m_stopping) {
        pollfd waiting { m_listener, POLLIN, 0 };
        if (poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            request.append(buffer, got);
        }
        // A connection closed before it asked for anything is no request.
        if (!request.contains("\r\n\r\n")) {
            close(client);
            continue;
        }
        if (m_reply.redirectFirst && m_requests++ == 0) {
            const QByteArray moved = "HTTP/1.1 302 Found\r\nLocation: /moved/model.bin\r\nContent-Length: 0\r\n"
                                     "Connection: close\r\n\r\n";
            send(client, moved.constData(), static_cast<size_t>(moved.size()), MSG_NOSIGNAL);
            shutdown(client, SHUT_RDWR);
            close(client);
            continue;
        }
        if (!m_reply.redirectFirst)
            ++m_requests;
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(m_reply.status) + " Status\r\nContent-Length: "
            + QByteArray::number(m_reply.body.size())
            + "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        send(client, head.constData(), static_cast<size_t>(head.size()), MSG_NOSIGNAL);
        const qint64 end = m_reply.breakOffAfter >= 0 ? std::min(m_reply.breakOffAfter, m_reply.body.size())
                                                      : m_reply.body.size();
        for (qint64 at = 0; at < end && !m_stopping;) {
            const ssize_t sent = send(client, m_reply.body.constData() + at,
                                      static_cast<size_t>(std::min<qint64>(m_reply.writeSize, end - at)), MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            at += sent;
            if (m_reply.pause.count() > 0)
                std::this_thread::sleep_for(m_reply.pause);
        }
        shutdown(client, SHUT_RDWR);
        close(client);
    }
}
