#pragma once

#include <QByteArray>
#include <QStringList>

#include <sys/types.h>

// An Xvfb of a test's own, started with extra arguments (for example without
// an extension), that DISPLAY names while the object lives. The server picks
// a free display number itself; it is ended by its process id.
class PrivateXServer {
public:
    // Throws std::runtime_error when the server does not start.
    explicit PrivateXServer(const QStringList& arguments);
    ~PrivateXServer();

    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

private:
    pid_t m_pid = -1;
    QByteArray m_previousDisplay;
    bool m_hadDisplay = false;
};
