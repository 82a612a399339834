#pragma once

#include "core/SubtitleExporter.h"

#include <exception>

// A scripted exporter: records each call and answers with four files next to
// the movie, or throws failure when set.
class FakeSubtitleExporter final : public SubtitleExporter {
public:
    struct Call {
        QList<TranscriptSegment> segments;
        FilePath video;
    };

    std::exception_ptr failure;
    QList<Call> calls;

    QList<FilePath> exportFiles(const QList<TranscriptSegment>& segments, const FilePath& video) override;

    // The files an export next to this movie answers with.
    static QList<FilePath> filesFor(const FilePath& video);
};
