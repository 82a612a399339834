#pragma once

#include "core/SubtitleExporter.h"

#include <exception>
#include <functional>
#include <mutex>

// A scripted exporter: records each call and answers with four files next to
// the movie, which it writes when the movie's folder exists (the sentences'
// originals, one a line), or throws failure when set. It may be called on any
// thread.
class FakeSubtitleExporter final : public SubtitleExporter {
public:
    struct Call {
        QList<TranscriptSegment> segments;
        FilePath video;
    };

    // The calls so far, read and written under a lock; a read gives a copy.
    class Calls {
    public:
        qsizetype size() const;
        bool isEmpty() const { return size() == 0; }
        Call operator[](qsizetype index) const;
        Call last() const;
        void clear();
        void append(Call call);

    private:
        mutable std::mutex m_mutex;
        QList<Call> m_calls;
    };

    std::exception_ptr failure;
    // Runs at the start of each call, on the calling thread (to hold it, or see where it runs).
    std::function<void()> onExport;
    Calls calls;

    QList<FilePath> exportFiles(const QList<TranscriptSegment>& segments, const FilePath& video) override;

    // The files an export next to this movie answers with.
    static QList<FilePath> filesFor(const FilePath& video);
};
