#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>

#include <string>

// While it lives, a folder on a tmpfs of its own of this many bytes: writes
// into it fail with ENOSPC once it is full, as on a full disk. Mounting needs
// the right to (root here); mounted() tells whether it was given.
class SmallDisk {
public:
    explicit SmallDisk(size_t bytes)
    {
        const std::string options = "size=" + std::to_string(bytes);
        m_mounted = m_dir.isValid()
            && ::mount("tmpfs", m_dir.path().toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_dir.path().toLocal8Bit().constData(), MNT_DETACH);
    }

    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
