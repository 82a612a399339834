#pragma once

#include "platform/threading/Guarded.h"

#include <QImage>
#include <QObject>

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
    void addViewer() { ++*m_viewers.lock(); }
    void removeViewer()
    {
        const auto viewers = m_viewers.lock();
        if (*viewers > 0)
            --*viewers;
    }
    bool hasViewers() const { return m_viewers.get() > 0; }

signals:
    void frameArrived();

private:
    Guarded<int> m_viewers { 0 };
};
