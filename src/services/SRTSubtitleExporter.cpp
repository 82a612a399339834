/*
 * Turns transcript segments into three subtitle files and one labelled text file beside the movie.
 * exportFiles() drops segments whose original text is blank, sorts the rest by start time and
 * hands that one list to the four text builders, so cue numbers match across the subtitle files.
 * Times and text are cleaned while the output is built; the segments themselves are not changed. A
 * file is written whole or not at all, and a failure stops the files after it.
 */
#include "services/SRTSubtitleExporter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct CleanTimes {
    double start;
    double end;
};

// Repairs times that a cue cannot use. A start of -2 with an end of 1 gives 0 to 1; a start of 5
// with an end of 3, or with a NaN end, gives 5 to 6.
CleanTimes cleanTimes(const TranscriptSegment& segment)
{
    double start = std::isfinite(segment.start) ? segment.start : 0.0;
    if (start < 0)
        start = 0;
    double end = std::isfinite(segment.end) ? segment.end : start;
    if (!(end > start))
        end = start + 1.0;
    return { start, end };
}

bool isBlankOrTab(QChar c)
{
    // The category also covers the no-break space and the ideographic space U+3000, but not the
    // line and paragraph separators, which stay in the text.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The translation's normalised text, or nothing when it is missing or blank.
std::optional<QString> normalizedTranslation(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString normalized = SRTSubtitleExporter::normalize(*text);
    if (normalized.isEmpty())
        return std::nullopt;
    return normalized;
}

template <class CueText>
QString srt(const QList<TranscriptSegment>& sorted, CueText cueText)
{
    QString out;
    int number = 1;
    for (const TranscriptSegment& segment : sorted) {
        const CleanTimes times = cleanTimes(segment);
        out += QString::number(number++) + u'\n';
        out += SRTSubtitleExporter::timestamp(times.start, u',') + QStringLiteral(" --> ")
            + SRTSubtitleExporter::timestamp(times.end, u',') + u'\n';
        // An empty line ends a cue, so the cue text must not contain one; normalize() ensures this
        // by dropping empty lines.
        out += cueText(segment) + QStringLiteral("\n\n");
    }
    return out;
}

struct TranscriptLabels {
    QString original;
    QString english;
    QString japanese;
    QString noTranslation;
};

TranscriptLabels labels(VKLanguage language)
{
    // English shares the return after the switch, which also serves a value outside the three
    // cases.
    switch (language) {
    case VKLanguage::chinese:
        return { QStringLiteral("原文："), QStringLiteral("英文："), QStringLiteral("日文："), QStringLiteral("（沒有翻譯）") };
    case VKLanguage::japanese:
        return { QStringLiteral("原文："), QStringLiteral("英語："), QStringLiteral("日本語："), QStringLiteral("（翻訳なし）") };
    case VKLanguage::english:
        break;
    }
    return { QStringLiteral("Original: "), QStringLiteral("English: "), QStringLiteral("Japanese: "),
             QStringLiteral("(No translation)") };
}

}

// Spaces inside a line stay: "  a  b \r\n\r\n\tc" becomes "a  b\nc". Text made of blanks alone
// gives an empty string, which callers use as the sign that there is nothing to show.
QString SRTSubtitleExporter::normalize(const QString& text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(u'\r', u'\n');
    QStringList kept;
    for (const QString& line : unified.split(u'\n')) {
        qsizetype first = 0;
        qsizetype last = line.size();
        while (first < last && isBlankOrTab(line[first]))
            ++first;
        while (last > first && isBlankOrTab(line[last - 1]))
            --last;
        if (last > first)
            kept << line.mid(first, last - first);
    }
    return kept.join(u'\n');
}

QString SRTSubtitleExporter::timestamp(double seconds, QChar separator)
{
    // Rounded to whole milliseconds before it is split into fields, so that a carry reaches them
    // all: 59.9996 becomes 60000 ms and prints as one minute, not as 59 seconds and 1000 ms.
    const double scaled = std::round(seconds * 1000.0); // std::round rounds halves away from zero
    // Stays 0 for negative and NaN input, because both comparisons below are then false. The bound
    // is 2^63, which a double holds exactly and which is one more than the largest int64_t.
    int64_t ms = 0;
    // Anything past the 64-bit range (up to infinity) is pinned to its end
    // rather than converted, which would be undefined.
    if (scaled >= 9223372036854775808.0)
        ms = std::numeric_limits<int64_t>::max();
    else if (scaled > 0)
        ms = static_cast<int64_t>(scaled);
    // 3725250 ms gives 1 hour, 62 % 60 = 2 minutes, 3725 % 60 = 5 seconds and a rest of 250:
    // "01:02:05", the separator, "250".
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(ms / 3'600'000),
                             static_cast<long long>(ms / 60'000 % 60), static_cast<long long>(ms / 1000 % 60))
        + separator + QString::asprintf("%03lld", static_cast<long long>(ms % 1000));
}

QString SRTSubtitleExporter::originalSRT(const QList<TranscriptSegment>& sorted)
{
    return srt(sorted, [](const TranscriptSegment& s) { return normalize(s.original); });
}

QString SRTSubtitleExporter::englishSRT(const QList<TranscriptSegment>& sorted)
{
    return srt(sorted, [](const TranscriptSegment& s) {
        // A missing or blank translation falls back to the original, so the cue keeps its place
        // and number instead of being empty.
        return normalizedTranslation(s.english).value_or(normalize(s.original));
    });
}

QString SRTSubtitleExporter::japaneseSRT(const QList<TranscriptSegment>& sorted)
{
    return srt(sorted, [](const TranscriptSegment& s) {
        return normalizedTranslation(s.japanese).value_or(normalize(s.original));
    });
}

QString SRTSubtitleExporter::transcriptText(const QList<TranscriptSegment>& sorted)
{
    const TranscriptLabels label = labels(VKLanguages::current());
    // Keeps a translation on one line, "a\nb" becoming "a b". Unlike the subtitles, the transcript
    // says that a translation is missing and does not repeat the original.
    const auto oneLine = [&](const std::optional<QString>& text) {
        const std::optional<QString> normalized = normalizedTranslation(text);
        return normalized ? QString(*normalized).replace(u'\n', u' ') : label.noTranslation;
    };
    QString out;
    for (const TranscriptSegment& segment : sorted) {
        const CleanTimes times = cleanTimes(segment);
        out += timestamp(times.start, u'.') + QStringLiteral(" - ") + timestamp(times.end, u'.') + u'\n';
        // The original keeps its line breaks, so an entry can take more than four lines.
        out += label.original + normalize(segment.original) + u'\n';
        out += label.english + oneLine(segment.english) + u'\n';
        out += label.japanese + oneLine(segment.japanese) + QStringLiteral("\n\n");
    }
    return out;
}

void SRTSubtitleExporter::write(const QString& text, const FilePath& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileWriteError((path + QStringLiteral(": ") + file.errorString()).toStdString());
    const QByteArray bytes = text.toUtf8();
    // QSaveFile replaces the target only in commit(). A short write skips that call, so a file
    // already there keeps its content.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileWriteError((path + QStringLiteral(": ") + file.errorString()).toStdString());
}

QList<FilePath> SRTSubtitleExporter::exportFiles(const QList<TranscriptSegment>& segments, const FilePath& video)
{
    const QFileInfo movie(video);
    const QDir folder = movie.absoluteDir();
    // Only the last suffix is cut: "talk.part1.mov" gives "talk.part1", and the English file
    // becomes "talk.part1.en.srt".
    const QString base = movie.completeBaseName();
    const QList<FilePath> paths { folder.filePath(base + originalSuffix), folder.filePath(base + englishSuffix),
                                  folder.filePath(base + japaneseSuffix), folder.filePath(base + transcriptSuffix) };

    // Indexes are sorted, not segments, so that the comparison can see the input order.
    QList<qsizetype> kept;
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (!normalize(segments[i].original).isEmpty())
            kept << i;
    // A NaN start sorts first, as if it were minus infinity: plain "<" on NaN
    // is no strict weak order, and std::sort may then read out of bounds.
    const auto key = [&](qsizetype i) {
        const double start = segments[i].start;
        return std::isnan(start) ? -std::numeric_limits<double>::infinity() : start;
    };
    std::sort(kept.begin(), kept.end(), [&](qsizetype a, qsizetype b) {
        const double ka = key(a);
        const double kb = key(b);
        // Equal starts keep their input order: starts 3, 1, 1 at indexes 0, 1, 2 come out as 1, 2,
        // 0.
        return ka < kb || (ka == kb && a < b);
    });
    QList<TranscriptSegment> sorted;
    for (qsizetype i : kept)
        sorted << segments[i];

    // The order of these calls must match the order of the suffixes in paths.
    write(originalSRT(sorted), paths[0]);
    write(englishSRT(sorted), paths[1]);
    write(japaneseSRT(sorted), paths[2]);
    write(transcriptText(sorted), paths[3]);
    return paths;
}
