/*
 * Carries Qt's log messages from the sending threads to a size-limited file through a queue.
 * handleMessage formats on the sender's thread and enqueue appends to m_pending; run, on the log's
 * own thread, swaps the queue out and hands it to writeOut without holding m_mutex. installedMutex
 * is taken before m_mutex, and the writer thread must not log through Qt, since a fatal message
 * holds installedMutex while it waits for that thread.
 */
#include "platform/logging/LogFile.h"

#include "platform/logging/PathsAsFileNames.h"
#include "platform/posix/WriteAll.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The installed log; held while a message is handed to it, so that it cannot
// end meanwhile.
std::mutex installedMutex;
LogFile* installed = nullptr;

char levelLetter(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 'D';
    case QtInfoMsg:
        return 'I';
    case QtWarningMsg:
        return 'W';
    case QtCriticalMsg:
        return 'C';
    case QtFatalMsg:
        return 'F';
    }
    return '?';
}

// "2027-01-01T16:47:34.123Z 4242 W orvane.engine [Velkor.control] text", with
// the process id, so that two instances can be told apart, and the lines after
// the first indented, so that every entry starts with its time. No path gets
// through whole, whoever sent it.
std::string formatLine(QtMsgType type, const char* category, const QString& message)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    // Linux thread names take at most 16 bytes, the terminating null included.
    char thread[16] = {};
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    char head[96];
    std::snprintf(head, sizeof head, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ %d %c ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis), static_cast<int>(::getpid()),
                  levelLetter(type));
    std::string line = head;
    line += category ? category : "default";
    line += " [";
    line += thread;
    line += "] ";
    const QByteArray text = pathsAsFileNames(message).toUtf8();
    for (const char c : text) {
        line += c;
        if (c == '\n')
            line += "    ";
    }
    line += '\n';
    return line;
}

}

// m_localPath is built from m_path, since path has been moved from by then; this relies on m_path
// being declared first.
LogFile::LogFile(QString path)
    : m_path(std::move(path))
    , m_localPath(QFile::encodeName(m_path).toStdString())
    , m_echo(::isatty(STDERR_FILENO) == 1)
{
    m_thread = std::thread([this] { run(); });
    {
        std::lock_guard lock(installedMutex);
        if (installed) {
            std::fprintf(stderr, "orvane: a second log was installed\n");
            std::abort();
        }
        // Set before the handler goes in, so that the first message finds a log.
        installed = this;
    }
    m_previousHandler = qInstallMessageHandler(&LogFile::handleMessage);
}

LogFile::~LogFile()
{
    // Senders are cut off before the writer is told to stop: taking installedMutex waits for a
    // message that is being handed over, so nothing is queued once m_stopping is set.
    qInstallMessageHandler(m_previousHandler);
    {
        std::lock_guard lock(installedMutex);
        installed = nullptr;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    closeFile();
}

QString LogFile::standardPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG ignores a relative value.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Orvane/orvane.log");
}

void LogFile::flush()
{
    std::unique_lock lock(m_mutex);
    // Counts accepted lines only, so a dropped line is not waited for. With 12 queued and 9
    // written, this waits until m_writtenLines reaches 12, even if later lines keep coming.
    const uint64_t target = m_queuedLines;
    m_wake.notify_one();
    m_written.wait(lock, [&] { return m_writtenLines >= target; });
}

void LogFile::handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const std::string line = formatLine(type, context.category, message);
    std::lock_guard lock(installedMutex);
    if (!installed)
        return;
    installed->enqueue(line);
    // Qt ends the program after a fatal message: it is written first.
    if (type == QtFatalMsg)
        installed->flush();
}

void LogFile::enqueue(const std::string& line)
{
    {
        std::lock_guard lock(m_mutex);
        // Bounds m_pending alone; the batch being written has already left it.
        if (m_pending.size() + line.size() > queueLimitBytes) {
            ++m_droppedLines;
            return;
        }
        m_pending += line;
        ++m_queuedLines;
    }
    m_wake.notify_one();
}

void LogFile::run()
{
    pthread_setname_np(pthread_self(), "Orvane.log");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_pending.empty(); });
        // Reached with an empty queue only when stopping, so what was queued before the stop is
        // still written.
        if (m_pending.empty())
            break;
        std::string batch;
        batch.swap(m_pending);
        // Read under the same lock as the swap, so it counts exactly the lines up to the end of
        // this batch.
        const uint64_t upTo = m_queuedLines;
        const uint64_t dropped = m_droppedLines;
        m_droppedLines = 0;
        lock.unlock();
        if (dropped > 0)
            batch += formatLine(QtWarningMsg, "orvane.log",
                                QStringLiteral("%1 lines were dropped while the log was behind").arg(dropped));
        writeOut(batch);
        lock.lock();
        // Set even when writeOut failed: the lines are given up, and flush() must not wait for
        // them forever.
        m_writtenLines = upTo;
        m_written.notify_all();
    }
}

void LogFile::writeOut(const std::string& text)
{
    if (m_echo)
        writeAll(STDERR_FILENO, text.data(), text.size());
    if (m_fd < 0 && !openFile())
        return;
    std::string note;
    // An empty file is not rotated, so a batch larger than the limit goes into it whole. At
    // 1,048,000 bytes, a batch of 1,000 would make 1,049,000, over 1,048,576, and rotates first.
    if (m_size > 0 && m_size + static_cast<int64_t>(text.size()) > rotationBytes) {
        closeFile();
        bool emptied = false;
        if (::rename(m_localPath.c_str(), (m_localPath + ".1").c_str()) != 0) {
            // Appending on would grow the file without end: it starts again empty.
            note = formatLine(QtWarningMsg, "orvane.log",
                              QStringLiteral("The log could not be renamed to orvane.log.1 (%1): its earlier lines are dropped")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
            emptied = true;
        }
        if (!openFile(emptied))
            return;
    }
    // After a failed write the file is closed, so the next batch opens it again and takes its size
    // afresh.
    if (writeAll(m_fd, note.data(), note.size()) && writeAll(m_fd, text.data(), text.size()))
        m_size += static_cast<int64_t>(note.size() + text.size());
    else
        closeFile();
}

bool LogFile::openFile(bool emptied)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(m_localPath).parent_path(), ignored);
    // It names the recordings' folders: for the user alone.
    m_fd = ::open(m_localPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (emptied ? O_TRUNC : 0), 0600);
    if (m_fd < 0)
        return false;
    struct stat info {};
    // A log kept from an earlier run counts towards the rotation limit.
    m_size = ::fstat(m_fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    return true;
}

void LogFile::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}
