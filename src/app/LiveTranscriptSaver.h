#pragma once

#include "core/SubtitleExporter.h"
#include "core/Types.h"
#include "platform/threading/Guarded.h"
#include "platform/threading/SerialQueue.h"

#include <QFuture>

#include <memory>
#include <optional>

// Writes the transcript of the recording in progress beside its movie on a
// thread of its own, so that a slow or network folder never holds the window.
// Saves are written in the order given; one still waiting when a newer one
// comes is replaced by it. A failed save is not shown: the stop's export
// writes the same files and reports its own failure.
class LiveTranscriptSaver {
public:
    explicit LiveTranscriptSaver(std::shared_ptr<SubtitleExporter> exporter);
    // Writes what is still waiting, then ends its thread.
    ~LiveTranscriptSaver() = default;

    LiveTranscriptSaver(const LiveTranscriptSaver&) = delete;
    LiveTranscriptSaver& operator=(const LiveTranscriptSaver&) = delete;

    void save(QList<TranscriptSegment> segments, FilePath video);
    // Drops the save still waiting; finishes once the one being written is on
    // disk, so that a write made after it is not overwritten by an older state.
    QFuture<void> settle();
    // Waits until every save given so far is written: for when the process is
    // about to end.
    void waitForSaves();

private:
    struct Snapshot {
        QList<TranscriptSegment> segments;
        FilePath video;
    };

    void write(const Snapshot& snapshot);

    std::shared_ptr<SubtitleExporter> m_exporter;
    Guarded<std::optional<Snapshot>> m_waiting;
    // Last, so that its thread ends before the rest goes.
    SerialQueue m_queue { "Orvane.transcript" };
};
