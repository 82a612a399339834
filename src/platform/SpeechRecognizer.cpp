/*
 * Finds a supported language by its whole identifier, or failing that by its first subtag when the
 * request names no region.
 */
#include "platform/SpeechRecognizer.h"

std::optional<SpeechLocale> matchSpeechLocale(const QList<SpeechLocale>& supported, const SpeechLocale& request)
{
    const auto canonical = [](QString id) { return id.replace(u'_', u'-').toLower(); };
    const QString wanted = canonical(request.identifier);
    for (const SpeechLocale& locale : supported)
        if (canonical(locale.identifier) == wanted)
            return locale;
    if (wanted.isEmpty() || wanted.contains(u'-'))
        return std::nullopt;
    std::optional<SpeechLocale> only;
    for (const SpeechLocale& locale : supported) {
        if (canonical(locale.identifier).section(u'-', 0, 0) != wanted)
            continue;
        // With "en-US" and "en-GB" supported, "en" is ambiguous and gives nothing; with "en-US"
        // alone it gives that.
        if (only)
            return std::nullopt;
        only = locale;
    }
    return only;
}
