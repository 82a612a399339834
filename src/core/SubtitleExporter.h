#pragma once

#include "core/Types.h"

class SubtitleExporter {
public:
    virtual ~SubtitleExporter() = default;

    // Writes the subtitle and transcript files next to the movie and returns
    // their paths in the order written. Runs on the caller's thread.
    virtual QList<FilePath> exportFiles(const QList<TranscriptSegment>& segments, const FilePath& video) = 0;
};
