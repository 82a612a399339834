/*
 * Keeps a locked file on disk for as long as a recording runs, and collects the files whose lock
 * is gone. recordingStarts writes and locks the file, recordingEnds removes it, and takeLeftOver
 * tries each file's lock to tell a live recording from one cut short. The lock belongs to the open
 * descriptor in m_fd, so it lasts until that is closed or the process ends.
 */
#include "platform/logging/RecordingMarker.h"

#include "platform/logging/LogFile.h"
#include "platform/posix/WriteAll.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QByteArray localPath(const QString& path)
{
    return QFile::encodeName(path);
}

}

RecordingMarker::RecordingMarker(QString folder)
    : m_folder(std::move(folder))
{
}

RecordingMarker::~RecordingMarker()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString RecordingMarker::standardFolder()
{
    return QFileInfo(LogFile::standardPath()).path();
}

void RecordingMarker::recordingStarts(const QString& name)
{
    // One mark at a time: a second start without a stop replaces the first.
    recordingEnds();
    if (!QDir().mkpath(m_folder))
        return;
    const QString pid = QString::number(::getpid());
    // Locked before it takes its name, so that no other start finds it unheld.
    const QString starting = m_folder + QStringLiteral("/recording-") + pid + QStringLiteral(".starting");
    const QString running = m_folder + QStringLiteral("/recording-") + pid + QStringLiteral(".running");
    // O_CLOEXEC matters for the lock: a program started from this process would otherwise inherit
    // the descriptor and keep the lock after this process dies.
    const int fd = ::open(localPath(starting).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray text = QStringLiteral("process %1, recording \"%2\", started %3\n")
                                .arg(pid, name, QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                                .toUtf8();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !writeAll(fd, text.constData(), size_t(text.size()))
        || ::rename(localPath(starting).constData(), localPath(running).constData()) != 0) {
        ::close(fd);
        ::unlink(localPath(starting).constData());
        return;
    }
    m_fd = fd;
    m_path = running;
}

// The file is removed while still locked, so that takeLeftOver in another instance cannot mistake
// it for a left-over one.
void RecordingMarker::recordingEnds()
{
    if (m_fd < 0)
        return;
    ::unlink(localPath(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

QStringList RecordingMarker::takeLeftOver(const QString& folder)
{
    QStringList leftOver;
    const QStringList names = QDir(folder).entryList({ QStringLiteral("recording-*.running") }, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QByteArray path = localPath(folder + u'/' + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held: its recording still runs in another instance.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly))
            leftOver << QString::fromUtf8(file.read(4096)).trimmed();
        // QFile does not own a descriptor opened this way, so fd stays open and the lock held
        // until the file is removed.
        file.close();
        ::unlink(path.constData());
        ::close(fd);
    }
    return leftOver;
}
