/*
 * Orders strings by the rules of the current default locale, through an ICU collator cached per
 * thread, and tests strings for canonical equivalence. If no collator can be made or a comparison
 * fails, the order falls back to Qt's case-insensitive one.
 */
#include "platform/icu/LocalizedStandardCompare.h"

#include <QLocale>

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <memory>

namespace {
icu::UnicodeString unicode(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

struct LocaleCollator {
    QString localeName;
    std::unique_ptr<icu::Collator> collator;
};

// ICU collators are not safe for concurrent use; one per thread, renewed when
// the locale changes.
icu::Collator* collatorForCurrentLocale()
{
    thread_local LocaleCollator cached;
    const QString name = QLocale().name();
    if (!cached.collator || cached.localeName != name) {
        UErrorCode status = U_ZERO_ERROR;
        cached.collator.reset(icu::Collator::createInstance(icu::Locale(name.toUtf8().constData()), status));
        if (U_FAILURE(status) || !cached.collator) {
            // ICU calls do nothing when handed a failed status, so it is cleared before the root
            // locale is tried.
            status = U_ZERO_ERROR;
            cached.collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        if (cached.collator) {
            // Digit runs compare as numbers: "file2" comes before "file10".
            cached.collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
            // Accents count but case does not, so "a" and "A" compare as 0.
            cached.collator->setStrength(icu::Collator::SECONDARY);
        }
        cached.localeName = name;
    }
    return cached.collator.get();
}
}

int localizedStandardCompare(const QString& a, const QString& b)
{
    icu::Collator* collator = collatorForCurrentLocale();
    if (!collator)
        return QString::compare(a, b, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compare(unicode(a), unicode(b), status);
    if (U_FAILURE(status))
        return QString::compare(a, b, Qt::CaseInsensitive);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

bool canonicallyEqual(const QString& a, const QString& b)
{
    // A precomposed "é" equals "e" followed by U+0301; case still matters here.
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}
