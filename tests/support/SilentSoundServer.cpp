/*
 * Listens on a Unix socket in a temporary directory and keeps accepted connections open without
 * reading or writing, so a client gets through and then waits for an answer. The accepting thread
 * fills m_clients without a lock; the destructor joins it before it walks the list.
 */
#include "support/SilentSoundServer.h"

#include <QFile>

#include <cstring>
#include <stdexcept>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

SilentSoundServer::SilentSoundServer()
{
    m_socket = m_dir.path() + QStringLiteral("/native");
    const QByteArray path = QFile::encodeName(m_socket);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Leaves room for the closing zero: where sun_path has 108 bytes, a path of 107 still fits.
    if (size_t(path.size()) >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listener, 16) != 0)
        throw std::runtime_error("cannot listen on the silent server's socket");
    m_thread = std::thread([this] { acceptAll(); });
}

SilentSoundServer::~SilentSoundServer()
{
    m_stopping = true;
    m_thread.join();
    for (const int client : m_clients)
        ::close(client);
    ::close(m_listener);
}

void SilentSoundServer::acceptAll()
{
    while (!m_stopping) {
        pollfd ready { m_listener, POLLIN, 0 };
        // The 50 ms limit lets the loop notice m_stopping when no client comes.
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        m_clients.push_back(client);
        ++m_accepted;
    }
}
