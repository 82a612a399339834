/*
 * Starts Xvfb as a child and points DISPLAY at it. The child writes its display number into a
 * pipe, the constructor waits for that line, and the destructor puts the earlier DISPLAY back
 * before it ends and reaps the child. DISPLAY belongs to the whole process, so objects that
 * overlap must end in reverse order of creation.
 */
#include "support/PrivateXServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// Reads the display number Xvfb writes once it accepts connections.
std::string readDisplayNumber(int fd)
{
    std::string number;
    for (;;) {
        pollfd ready { fd, POLLIN, 0 };
        // Generous: the machine may be busy with several builds.
        const int polled = poll(&ready, 1, 30'000);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return {};
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file lands here too: a child that exits before writing gives an empty string,
        // which the constructor takes as a failed start.
        if (got <= 0 || c == '\n')
            return number;
        number += c;
    }
}
}

PrivateXServer::PrivateXServer(const QStringList& arguments)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("no pipe for Xvfb's display number");
    std::vector<std::string> words { "Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1280x720x24",
                                     "-nolisten", "tcp", "-noreset" };
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    // These pointers lead into the strings of words, which must not change until the exec.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    m_pid = fork();
    if (m_pid == 0) {
        close(pipeFds[0]);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // While the parent held this end open, a child's early exit would bring no end of file and the
    // read would wait out its 30 seconds.
    close(pipeFds[1]);
    const std::string number = m_pid > 0 ? readDisplayNumber(pipeFds[0]) : std::string();
    close(pipeFds[0]);
    if (number.empty()) {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        throw std::runtime_error("the private Xvfb did not start");
    }
    if (const char* display = std::getenv("DISPLAY")) {
        m_hadDisplay = true;
        m_previousDisplay = display;
    }
    // A number read as "5" becomes ":5".
    setenv("DISPLAY", (":" + number).c_str(), 1);
}

PrivateXServer::~PrivateXServer()
{
    if (m_hadDisplay)
        setenv("DISPLAY", m_previousDisplay.constData(), 1);
    else
        unsetenv("DISPLAY");
    kill(m_pid, SIGTERM);
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}
