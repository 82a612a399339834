/*
 * Collects timed text from speech results and cuts it into transcript segments. ingest() turns a
 * result into pieces, flushes the pending text if a long pause came before it, and appends the new
 * pieces to m_pending. It then takes out finished sentences and, after them, parts that exceed the
 * limits; the unfinished rest waits for the next result. Cuts fall between pieces, never inside
 * one, so segment times come straight from the pieces. After the last result flush() has to be
 * called, or the rest is not emitted.
 */
#include "services/SentenceAssembler.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

bool isSentenceTerminator(char32_t c)
{
    switch (c) {
    case U'.':
    case U'!':
    case U'?':
    case U'\u3002':
    case U'\uFF01':
    case U'\uFF1F':
    case U'\u2026':
        return true;
    default:
        return false;
    }
}

bool isClauseSeparator(char32_t c)
{
    switch (c) {
    case U',':
    case U';':
    case U':':
    case U'\uFF0C':
    case U'\u3001':
    case U'\uFF1B':
    case U'\uFF1A':
        return true;
    default:
        return false;
    }
}

// The index must lie inside the text. A surrogate pair starting there is joined into one scalar; a
// surrogate without its partner comes back as its own value.
char32_t scalarAt(const QString& text, qsizetype index)
{
    const QChar c = text[index];
    if (c.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[index + 1]);
    return c.unicode();
}

std::optional<char32_t> lastScalar(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype last = text.size() - 1;
    if (last > 0 && text[last].isLowSurrogate() && text[last - 1].isHighSurrogate())
        return QChar::surrogateToUcs4(text[last - 1], text[last]);
    return text[last].unicode();
}

// The user-perceived characters of a text, as [start, end) UTF-16 offsets.
QList<std::pair<qsizetype, qsizetype>> characters(const QString& text)
{
    QList<std::pair<qsizetype, qsizetype>> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // An "e" followed by a combining accent gives the single entry [0, 2). The finder returns -1
    // once no boundary is left.
    for (qsizetype end = finder.toNextBoundary(); end != -1 && end <= text.size(); end = finder.toNextBoundary()) {
        if (end > start)
            out.append({ start, end });
        start = end;
    }
    return out;
}

qsizetype characterCount(const QString& text)
{
    return characters(text).size();
}

// A character's properties are those of its first scalar.
bool isWhiteSpace(char32_t c)
{
    return QChar::isSpace(c);
}

bool isWhiteSpaceOrPunctuation(char32_t c)
{
    return QChar::isSpace(c) || QChar::isPunct(c);
}

QString withoutLeadingWhiteSpace(const QString& text)
{
    for (const auto& [start, end] : characters(text))
        if (!isWhiteSpace(scalarAt(text, start)))
            return text.mid(start);
    // Text of white space alone becomes empty, but callers keep the piece in its list, so its
    // times still count.
    return QString();
}

QString joined(const QList<SentenceAssembler::Piece>& pieces)
{
    QString text;
    for (const auto& piece : pieces)
        text += piece.text;
    return text;
}

}

SentenceAssembler::SentenceAssembler(double maxDuration, int maxCharacters, double silenceFlush,
                                     const QString& tokenizerLocale)
    : m_maxDuration(maxDuration)
    , m_maxCharacters(maxCharacters)
    , m_silenceFlush(silenceFlush)
    , m_tokenizer(tokenizerLocale)
{
}

int SentenceAssembler::maxCharacters(const QString& bcp47Locale)
{
    // Only the part before the first "-" or "_" decides: "zh-Hant" and "ZH_tw" both give "zh" and
    // so 40, while "en-US" gives 84.
    qsizetype length = 0;
    while (length < bcp47Locale.size() && bcp47Locale[length] != u'-' && bcp47Locale[length] != u'_')
        ++length;
    // BCP-47 subtags are case-insensitive.
    const QString language = bcp47Locale.first(length).toLower();
    static const QStringList dense { QStringLiteral("zh"), QStringLiteral("ja"), QStringLiteral("ko"),
                                     QStringLiteral("yue") };
    return dense.contains(language) ? 40 : 84;
}

bool SentenceAssembler::isCJK(char32_t c)
{
    // The ranges take in CJK punctuation and full-width forms as well as letters, so no space is
    // put beside a mark such as U+3002.
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)
        || (c >= 0x20000 && c <= 0x2FFFF);
}

bool SentenceAssembler::needsSpace(const QString& before, const QString& after)
{
    if (before.isEmpty() || after.isEmpty())
        return false;
    const auto beforeCharacters = characters(before);
    if (beforeCharacters.isEmpty())
        return false;
    // Taking the first scalar of the last character means that a combining mark at the end does
    // not hide the letter it sits on.
    const char32_t x = scalarAt(before, beforeCharacters.last().first);
    const char32_t y = scalarAt(after, 0);
    if (isWhiteSpace(x) || isWhiteSpace(y) || isCJK(x))
        return false;
    return !isCJK(y);
}

QList<SentenceAssembler::Piece> SentenceAssembler::pieces(const SpeechResult& result)
{
    // Times that are not finite are replaced here, so that the pause and duration checks do not
    // compare against NaN.
    const double rs = std::isfinite(result.range.start) ? result.range.start : 0.0;
    const double re = std::isfinite(result.range.end) ? result.range.end : rs;
    // The latest end reached so far. A run without a time is placed here with zero length.
    double lastEnd = rs;
    QList<Piece> out;
    for (const SpeechTextRun& run : result.runs) {
        if (run.text.isEmpty())
            continue;
        if (run.audioTimeRange && std::isfinite(run.audioTimeRange->start) && std::isfinite(run.audioTimeRange->end)) {
            const double start = run.audioTimeRange->start;
            const double end = run.audioTimeRange->end;
            out.append({ run.text, start, std::max(start, end) });
            lastEnd = std::max(lastEnd, end);
            continue;
        }
        const auto runCharacters = characters(run.text);
        // An untimed run of spaces or punctuation joins the piece before it, so that a cut cannot
        // separate a full stop from its word.
        const bool onlyMarks = std::all_of(runCharacters.begin(), runCharacters.end(), [&](const auto& character) {
            return isWhiteSpaceOrPunctuation(scalarAt(run.text, character.first));
        });
        if (!out.isEmpty() && onlyMarks)
            out.last().text += run.text;
        else
            out.append({ run.text, lastEnd, lastEnd });
    }
    // If no piece has a duration, the result's own range is the better source: untimed runs "Hi "
    // and "there" in a range of 2 to 4 become one piece "Hi there" from 2 to 4. all_of() is also
    // true for an empty list, hence the extra check below.
    const bool untimed = std::all_of(out.begin(), out.end(), [](const Piece& p) { return p.start == p.end; });
    if (!out.isEmpty() && untimed)
        return { Piece { joined(out), rs, re } };
    return out;
}

QList<TranscriptSegment> SentenceAssembler::ingest(const SpeechResult& result)
{
    QList<Piece> incoming = pieces(result);
    if (incoming.isEmpty())
        return {};
    QList<TranscriptSegment> out;
    // This must come before the new pieces are appended, since flush() empties m_pending. The
    // comparison is strict: with a limit of 2.0, a gap of exactly 2.0 does not flush.
    if (!m_pending.isEmpty() && incoming.first().start - m_pending.last().end > m_silenceFlush)
        out += flush();
    // The space goes into the new piece, not the pending one, so it can be stripped again if that
    // piece later opens a segment.
    if (!m_pending.isEmpty() && needsSpace(joined(m_pending), incoming.first().text))
        incoming.first().text.prepend(u' ');
    m_pending += incoming;
    // Finished sentences leave first, so that the limits are then applied only to the unfinished
    // rest and do not cut across a sentence that is already complete.
    out += emitSentences();
    out += emitOverflow();
    return out;
}

QList<TranscriptSegment> SentenceAssembler::emitSentences()
{
    const QString text = joined(m_pending);
    if (text.isEmpty())
        return {};

    QList<qsizetype> sentenceEnds;
    for (const SentenceTokenizer::Range& token : m_tokenizer.sentences(text)) {
        // A sentence counts as finished only when its last visible character is a terminator;
        // otherwise it stays pending, as more text may continue it.
        const auto mark = lastScalar(text.mid(token.start, token.end - token.start).trimmed());
        if (!mark || !isSentenceTerminator(*mark))
            continue;
        qsizetype end = token.end;
        // Trailing white space is left out of the end. Otherwise a piece "Hi." would not reach the
        // end of the token "Hi. " and the sentence would wait for the following piece.
        while (end > token.start && text[end - 1].isSpace())
            --end;
        sentenceEnds.append(end);
    }
    if (sentenceEnds.isEmpty())
        return {};

    QList<QList<Piece>> closed;
    QList<Piece> current;
    qsizetype offset = 0;
    qsizetype next = 0;
    for (const Piece& piece : m_pending) {
        current.append(piece);
        offset += piece.text.size();
        // A group closes with the piece that reaches the sentence end. For "Hi." and " Yes. No"
        // the ends are 3 and 8; the second piece runs from 3 to 11, so "No" leaves together with
        // "Yes.".
        if (next < sentenceEnds.size() && offset >= sentenceEnds[next]) {
            closed.append(current);
            current.clear();
            // One piece can pass several ends. All of them are skipped, or the next piece would be
            // closed at once by an end that lies behind it.
            while (next < sentenceEnds.size() && sentenceEnds[next] <= offset)
                ++next;
        }
    }
    m_pending = current;
    if (!m_pending.isEmpty())
        m_pending.first().text = withoutLeadingWhiteSpace(m_pending.first().text);

    QList<TranscriptSegment> out;
    // A finished sentence can still be too long or too slow, so it is split by the limits as well.
    for (const QList<Piece>& group : closed)
        for (const QList<Piece>& part : splitByLimits(group))
            if (auto segment = makeSegment(part))
                out.append(*segment);
    return out;
}

QList<TranscriptSegment> SentenceAssembler::emitOverflow()
{
    QList<QList<Piece>> groups = splitByLimits(m_pending);
    // A single group means that the pending text fits, or is one oversized piece that cannot be
    // cut, so it goes on waiting.
    if (groups.size() < 2)
        return {};
    // The last group stays pending because later results may extend it. splitByLimits() returns no
    // empty groups, so first() below has a piece to work on.
    m_pending = groups.takeLast();
    m_pending.first().text = withoutLeadingWhiteSpace(m_pending.first().text);
    QList<TranscriptSegment> out;
    for (const QList<Piece>& group : groups)
        if (auto segment = makeSegment(group))
            out.append(*segment);
    return out;
}

// Emits the pending text even without a sentence end, and leaves nothing pending. Calling it again
// then returns an empty list.
QList<TranscriptSegment> SentenceAssembler::flush()
{
    const QList<QList<Piece>> groups = splitByLimits(m_pending);
    m_pending.clear();
    QList<TranscriptSegment> out;
    for (const QList<Piece>& group : groups)
        if (auto segment = makeSegment(group))
            out.append(*segment);
    return out;
}

QString SentenceAssembler::preview() const
{
    return joined(m_pending).trimmed();
}

bool SentenceAssembler::exceedsLimits(const QList<Piece>& pieces) const
{
    if (pieces.isEmpty())
        return false;
    // Both limits are inclusive: with a maximum of 8.0, pieces from 1.0 to 9.0 still fit. The time
    // counts from the first start to the last end, pauses included.
    if (pieces.last().end - pieces.first().start > m_maxDuration)
        return true;
    return characterCount(joined(pieces).trimmed()) > m_maxCharacters;
}

QList<QList<SentenceAssembler::Piece>> SentenceAssembler::splitByLimits(QList<Piece> pieces) const
{
    QList<QList<Piece>> groups;
    QList<Piece> current;
    for (Piece& piece : pieces) {
        // The check needs an earlier piece in the group, so a piece that breaks a limit by itself
        // is kept whole.
        if (!current.isEmpty() && exceedsLimits(current + QList<Piece> { piece })) {
            qsizetype cut = current.size();
            if (current.size() >= 2) {
                // Searches backwards for a clause mark, in the later half only, so that the first
                // part does not get too short. With 6 pieces the indexes 5 to 3 are tried; a comma
                // ending piece 4 gives a cut of 5, and piece 5 moves to the next group. Without a
                // mark the whole group is closed.
                for (qsizetype i = current.size() - 1; i >= current.size() / 2; --i) {
                    const auto mark = lastScalar(current[i].text.trimmed());
                    if (mark && isClauseSeparator(*mark)) {
                        cut = i + 1;
                        break;
                    }
                }
            }
            groups.append(current.first(cut));
            QList<Piece> rest = current.sliced(cut);
            if (!rest.isEmpty()) {
                rest.first().text = withoutLeadingWhiteSpace(rest.first().text);
                // The part moved over may itself be too long together with the new piece. It then
                // becomes a group of its own, and the new piece starts afresh.
                if (exceedsLimits(rest + QList<Piece> { piece })) {
                    groups.append(rest);
                    rest.clear();
                }
            }
            current = rest;
        }
        // A piece that opens a group loses the space that separated it from the text before.
        if (current.isEmpty())
            piece.text = withoutLeadingWhiteSpace(piece.text);
        current.append(piece);
    }
    if (!current.isEmpty())
        groups.append(current);
    return groups;
}

std::optional<TranscriptSegment> SentenceAssembler::makeSegment(const QList<Piece>& pieces)
{
    const QString text = joined(pieces).trimmed();
    // A group of white space alone gives no segment, and the callers skip it.
    if (pieces.isEmpty() || text.isEmpty())
        return std::nullopt;
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    // A start of -1 with an end of 2 gives 0 to 2; an end before the start is raised to the start.
    segment.start = pieces.first().start >= 0 ? pieces.first().start : 0.0;
    segment.end = pieces.last().end >= segment.start ? pieces.last().end : segment.start;
    segment.original = text;
    return segment;
}
