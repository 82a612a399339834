#pragma once

#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// The app's diagnostic log. While it lives it is Qt's message handler: every
// message, of every category that QT_LOGGING_RULES leaves on, is appended to
// the file and, when standard error is a terminal, written there too. A
// message is formatted on the thread that sends it and queued; the log's own
// thread writes it, so no sender ever waits for the disk. Lines that cannot be
// written (no folder, a full disk) are lost and nothing else is: the next lines
// try again. Each line carries the process id, and no line carries a whole
// path (PathsAsFileNames.h). One log is installed at a time.
class LogFile {
public:
    // Past this size the file is renamed to path + ".1" (replacing the one
    // before) and a new one is started; when the rename fails, the file is
    // emptied instead, with a line that says so.
    static constexpr int64_t rotationBytes = 1 << 20;
    // While the writer is this far behind, further lines are dropped and counted.
    static constexpr size_t queueLimitBytes = 1 << 20;

    explicit LogFile(QString path);
    // Writes what is queued, then gives the message handler back.
    ~LogFile();

    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // $XDG_STATE_HOME/Orvane/orvane.log, or ~/.local/state/Orvane/orvane.log
    // (Qt 6.4 has no standard location for state).
    static QString standardPath();

    const QString& path() const { return m_path; }
    // Returns once every line sent before the call is written or given up.
    void flush();

private:
    static void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    void enqueue(const std::string& line);
    void run();
    void writeOut(const std::string& text);
    // Emptied: its earlier lines are dropped.
    bool openFile(bool emptied = false);
    void closeFile();

    const QString m_path;
    const std::string m_localPath;
    const bool m_echo;
    QtMessageHandler m_previousHandler = nullptr;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    // Guarded by m_mutex.
    std::string m_pending;
    uint64_t m_queuedLines = 0;
    uint64_t m_writtenLines = 0;
    uint64_t m_droppedLines = 0;
    bool m_stopping = false;

    // The writer thread's own.
    int m_fd = -1;
    int64_t m_size = 0;

    std::thread m_thread;
};
