/*
 * Splits text into sentence ranges with one ICU break iterator, built for the locale in the
 * constructor and kept behind Impl. Each sentences() call points that iterator at its own text and
 * walks it from the start, so two threads must not use one tokenizer at once.
 */
#include "platform/icu/SentenceTokenizer.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

struct SentenceTokenizer::Impl {
    std::unique_ptr<icu::BreakIterator> iterator;
};

namespace {
std::unique_ptr<icu::BreakIterator> makeIterator(const QString& bcp47Locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(bcp47Locale.toStdString(), status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        locale = icu::Locale::getRoot();
    }
    // Asks ICU for its sentence-break suppressions, the abbreviation data. A failure loses only
    // that refinement, so the status is cleared: ICU functions return at once when handed a failed
    // status.
    locale.setKeywordValue("ss", "standard", status);
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createSentenceInstance(locale, status));
    if (U_FAILURE(status) || !iterator) {
        status = U_ZERO_ERROR;
        iterator.reset(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    }
    return iterator;
}
}

SentenceTokenizer::SentenceTokenizer(const QString& bcp47Locale)
    : m_impl(std::make_unique<Impl>(Impl { makeIterator(bcp47Locale) }))
{
}

SentenceTokenizer::~SentenceTokenizer() = default;
SentenceTokenizer::SentenceTokenizer(SentenceTokenizer&&) noexcept = default;
SentenceTokenizer& SentenceTokenizer::operator=(SentenceTokenizer&&) noexcept = default;

QList<SentenceTokenizer::Range> SentenceTokenizer::sentences(const QString& text)
{
    QList<Range> ranges;
    if (text.isEmpty())
        return ranges;
    // Without even the root rules the whole text counts as one sentence.
    if (!m_impl->iterator) {
        ranges.append({ 0, text.size() });
        return ranges;
    }
    // The iterator only aliases the text, which outlives this call.
    const icu::UnicodeString unicode(false, reinterpret_cast<const char16_t*>(text.utf16()),
                                     static_cast<int32_t>(text.size()));
    m_impl->iterator->setText(unicode);
    int32_t start = m_impl->iterator->first();
    // Each boundary ends one range and starts the next: boundaries 0, 4 and 9 give {0, 4} and {4,
    // 9}.
    for (int32_t end = m_impl->iterator->next(); end != icu::BreakIterator::DONE; end = m_impl->iterator->next()) {
        ranges.append({ start, end });
        start = end;
    }
    return ranges;
}
