#pragma once

#include "core/SubtitleExporter.h"

#include <stdexcept>

// A file that could not be written, with the system's own description of why.
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the subtitle files (spoken language, English, Japanese) and the
// labelled transcript next to a recording's movie. Holds no state.
class SRTSubtitleExporter final : public SubtitleExporter {
public:
    static inline const QString originalSuffix = QStringLiteral(".original.srt");
    static inline const QString englishSuffix = QStringLiteral(".en.srt");
    static inline const QString japaneseSuffix = QStringLiteral(".ja.srt");
    static inline const QString transcriptSuffix = QStringLiteral(".transcript.txt");

    // Throws FileWriteError at the first file that fails; the files before it
    // stay written, the later ones untouched.
    QList<FilePath> exportFiles(const QList<TranscriptSegment>& segments, const FilePath& video) override;

    // Line ends unified to "\n", each line trimmed of blanks and tabs, empty lines dropped.
    static QString normalize(const QString& text);
    // "HH:MM:SS<separator>mmm", hours widening past 99; negative and NaN count as 0.
    static QString timestamp(double seconds, QChar separator);

    // The segments must already be filtered and sorted.
    static QString originalSRT(const QList<TranscriptSegment>& sorted);
    static QString englishSRT(const QList<TranscriptSegment>& sorted);
    static QString japaneseSRT(const QList<TranscriptSegment>& sorted);
    // Labels follow the interface language saved at the moment of the call.
    static QString transcriptText(const QList<TranscriptSegment>& sorted);

    static void write(const QString& text, const FilePath& path);
};
