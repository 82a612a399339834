#pragma once

#include <QList>
#include <QString>

#include <memory>

// Unicode sentence segmentation (ICU). Offsets are UTF-16 code units of the
// text given, so they match QString indices.
class SentenceTokenizer {
public:
    struct Range {
        qsizetype start = 0;
        qsizetype end = 0;
        bool operator==(const Range&) const = default;
    };

    // The language's abbreviation list is used where ICU has one, so that
    // "Mr. Smith" stays in one sentence. A locale ICU does not know falls back
    // to the root rules.
    explicit SentenceTokenizer(const QString& bcp47Locale);
    ~SentenceTokenizer();
    SentenceTokenizer(SentenceTokenizer&&) noexcept;
    SentenceTokenizer& operator=(SentenceTokenizer&&) noexcept;

    // Every sentence of the text, in order, covering it whole.
    QList<Range> sentences(const QString& text);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
