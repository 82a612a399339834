/*
 * Keeps at most one waiting snapshot in a guarded slot and writes it from a job on a serial queue.
 * save() fills the slot, and the job empties it before it exports.
 */
#include "app/LiveTranscriptSaver.h"

#include "core/VKText.h"
#include "platform/logging/LogCategories.h"
#include "platform/threading/PromiseRunner.h"

LiveTranscriptSaver::LiveTranscriptSaver(std::shared_ptr<SubtitleExporter> exporter)
    : m_exporter(std::move(exporter))
{
}

void LiveTranscriptSaver::save(QList<TranscriptSegment> segments, FilePath video)
{
    bool queued;
    {
        auto waiting = m_waiting.lock();
        // A save already queued takes whatever is waiting when its turn comes.
        queued = waiting->has_value();
        *waiting = Snapshot { std::move(segments), std::move(video) };
    }
    if (queued)
        return;
    // The job carries no data but takes the slot's content when it runs: if A is being written and
    // B then C arrive, one job is queued and it writes only C.
    m_queue.async([this] {
        std::optional<Snapshot> snapshot;
        std::swap(snapshot, *m_waiting.lock());
        // The slot is empty here when settle() cleared it after the job was queued.
        if (snapshot)
            write(*snapshot);
    });
}

QFuture<void> LiveTranscriptSaver::settle()
{
    // The empty job queued next finishes only after the jobs before it, so the future also covers
    // a write in progress.
    m_waiting.lock()->reset();
    return runPromised([this](std::function<void()> job) { m_queue.async(std::move(job)); }, [] {});
}

void LiveTranscriptSaver::waitForSaves()
{
    m_queue.sync([] {});
}

void LiveTranscriptSaver::write(const Snapshot& snapshot)
{
    try {
        m_exporter->exportFiles(snapshot.segments, snapshot.video);
    } catch (...) {
        qCWarning(appLog).noquote() << "Saving the live transcript failed:" << VKText::fromError(std::current_exception()).en;
    }
}
