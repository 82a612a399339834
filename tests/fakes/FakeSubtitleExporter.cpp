/*
 * Plays an exporter for tests: exportFiles logs the call, then either rethrows a set failure or
 * writes the joined originals to the paths that filesFor derives from the movie. The log has its
 * own mutex, so a test can read it while an export runs on another thread.
 */
#include "fakes/FakeSubtitleExporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QList<FilePath> FakeSubtitleExporter::exportFiles(const QList<TranscriptSegment>& segments, const FilePath& video)
{
    // Runs before the call is logged, so while it blocks, calls does not show this export yet.
    if (onExport)
        onExport();
    // Logged ahead of the failure check, so a failing export is counted too.
    calls.append(Call { segments, video });
    if (failure)
        std::rethrow_exception(failure);
    // Written as the real one writes them: where the movie's folder exists,
    // empty without a sentence; a scene without a movie has none.
    QStringList originals;
    for (const TranscriptSegment& segment : segments)
        if (!segment.original.trimmed().isEmpty())
            originals << segment.original;
    const QList<FilePath> files = filesFor(video);
    for (const FilePath& path : files) {
        QFile file(path);
        if (!video.isEmpty() && QFileInfo(path).dir().exists() && file.open(QIODevice::WriteOnly))
            file.write(originals.join(u'\n').toUtf8());
    }
    // The four paths are returned even where nothing was written.
    return files;
}

QList<FilePath> FakeSubtitleExporter::filesFor(const FilePath& video)
{
    // Cuts the extension with its dot: "take.mp4" has 8 characters and its last dot at 4, so 4 are
    // chopped and "take" remains.
    const QString base = video.chopped(video.size() - video.lastIndexOf(QLatin1Char('.')));
    return { base + QStringLiteral(".srt"), base + QStringLiteral(".en.srt"), base + QStringLiteral(".ja.srt"),
             base + QStringLiteral(".txt") };
}

qsizetype FakeSubtitleExporter::Calls::size() const
{
    std::lock_guard lock(m_mutex);
    return m_calls.size();
}

FakeSubtitleExporter::Call FakeSubtitleExporter::Calls::operator[](qsizetype index) const
{
    std::lock_guard lock(m_mutex);
    // The index must be below size().
    return m_calls.at(index);
}

FakeSubtitleExporter::Call FakeSubtitleExporter::Calls::last() const
{
    std::lock_guard lock(m_mutex);
    return m_calls.last();
}

void FakeSubtitleExporter::Calls::clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

void FakeSubtitleExporter::Calls::append(Call call)
{
    std::lock_guard lock(m_mutex);
    m_calls << std::move(call);
}
