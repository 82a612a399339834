#pragma once

#include <QImage>
#include <QObject>

#include <mutex>

// The live picture of one running camera session: the latest frame, and a
// signal (queued to the receiver's thread) when a newer one arrived. Frames are
// converted to an image only while someone shows the preview.
class CameraPreview : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Any thread. Returns the latest frame, converting it now if it is new.
    virtual QImage latestFrame() = 0;
    // Number of viewers; a preview without viewers skips conversions.
    void addViewer()
    {
        std::lock_guard lock(m_mutex);
        ++m_viewers;
    }
    void removeViewer()
    {
        std::lock_guard lock(m_mutex);
        if (m_viewers > 0)
            --m_viewers;
    }
    bool hasViewers() const
    {
        std::lock_guard lock(m_mutex);
        return m_viewers > 0;
    }

signals:
    void frameArrived();

private:
    mutable std::mutex m_mutex;
    int m_viewers = 0;
};
