#include "fakes/FakeSubtitleExporter.h"

QList<FilePath> FakeSubtitleExporter::exportFiles(const QList<TranscriptSegment>& segments, const FilePath& video)
{
    calls << Call { segments, video };
    if (failure)
        std::rethrow_exception(failure);
    return filesFor(video);
}

QList<FilePath> FakeSubtitleExporter::filesFor(const FilePath& video)
{
    const QString base = video.chopped(video.size() - video.lastIndexOf(QLatin1Char('.')));
    return { base + QStringLiteral(".srt"), base + QStringLiteral(".en.srt"), base + QStringLiteral(".ja.srt"),
             base + QStringLiteral(".txt") };
}
