#pragma once

#include "core/Types.h"
#include "platform/SpeechResult.h"
#include "platform/icu/SentenceTokenizer.h"

// Turns the final results of one transcription into segments of one sentence
// each, cut at a length and a time limit, and at a pause.
class SentenceAssembler {
public:
    struct Piece {
        QString text;
        double start = 0;
        double end = 0;

        bool operator==(const Piece&) const = default;
    };

    static constexpr double defaultMaxDuration = 8.0;
    static constexpr double defaultSilenceFlush = 2.0;

    // The tokenizer locale picks the abbreviation rules of the sentence splitter.
    SentenceAssembler(double maxDuration, int maxCharacters, double silenceFlush, const QString& tokenizerLocale);

    // 40 for Chinese, Japanese, Korean and Cantonese, else 84.
    static int maxCharacters(const QString& bcp47Locale);
    // A space goes between two texts only where neither side is CJK or white space.
    static bool needsSpace(const QString& before, const QString& after);
    static bool isCJK(char32_t scalar);

    // The segments that this final result completes, in order.
    QList<TranscriptSegment> ingest(const SpeechResult& result);
    QList<TranscriptSegment> flush();
    // The pending text, trimmed.
    QString preview() const;

    // The result's runs as timed pieces (exposed for tests).
    static QList<Piece> pieces(const SpeechResult& result);

private:
    QList<TranscriptSegment> emitSentences();
    QList<TranscriptSegment> emitOverflow();
    QList<QList<Piece>> splitByLimits(QList<Piece> pieces) const;
    bool exceedsLimits(const QList<Piece>& pieces) const;
    static std::optional<TranscriptSegment> makeSegment(const QList<Piece>& pieces);

    double m_maxDuration;
    int m_maxCharacters;
    double m_silenceFlush;
    QList<Piece> m_pending;
    SentenceTokenizer m_tokenizer;
};
