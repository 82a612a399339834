/*
 * Lists the speech locales with their whisper language codes and converts Chinese text to the
 * script a locale uses. A list entry's conversion name is what a ScriptConverter is opened with;
 * entries without one need no converter.
 */
#include "platform/speech/WhisperLocales.h"

#include "platform/PlatformError.h"

#include <opencc.h>

const QList<WhisperLocale>& WhisperLocale::all()
{
    static const QList<WhisperLocale> locales {
        { { QStringLiteral("de-DE") }, QStringLiteral("de"), {} },
        { { QStringLiteral("en-GB") }, QStringLiteral("en"), {} },
        { { QStringLiteral("en-US") }, QStringLiteral("en"), {} },
        { { QStringLiteral("es-ES") }, QStringLiteral("es"), {} },
        { { QStringLiteral("fr-FR") }, QStringLiteral("fr"), {} },
        { { QStringLiteral("ja-JP") }, QStringLiteral("ja"), {} },
        { { QStringLiteral("ko-KR") }, QStringLiteral("ko"), {} },
        // Simplified from either script; Traditional with Taiwan's words, or Hong Kong's characters.
        { { QStringLiteral("zh-CN") }, QStringLiteral("zh"), QStringLiteral("t2s.json") },
        { { QStringLiteral("zh-HK") }, QStringLiteral("zh"), QStringLiteral("s2hk.json") },
        { { QStringLiteral("zh-TW") }, QStringLiteral("zh"), QStringLiteral("s2twp.json") },
    };
    return locales;
}

// The pointer leads into the static list and stays valid; null means the locale is not listed.
const WhisperLocale* WhisperLocale::find(const SpeechLocale& locale)
{
    for (const WhisperLocale& known : all())
        if (known.locale == locale)
            return &known;
    return nullptr;
}

ScriptConverter::ScriptConverter(const QString& configuration)
    : m_handle(opencc_open(configuration.toUtf8().constData()))
{
    // OpenCC reports failure as -1, not null. Throwing here also means the destructor does not
    // run, so the bad handle is never closed.
    if (m_handle == reinterpret_cast<opencc_t>(-1))
        throw PlatformError(QStringLiteral("Orvane.Speech"), 5,
                            QStringLiteral("Could not load the Chinese script conversion ") + configuration + ": "
                                + QString::fromUtf8(opencc_error()));
}

ScriptConverter::~ScriptConverter() { opencc_close(m_handle); }

QString ScriptConverter::convert(const QString& text) const
{
    if (text.isEmpty())
        return text;
    const QByteArray utf8 = text.toUtf8();
    char* converted = opencc_convert_utf8(m_handle, utf8.constData(), static_cast<size_t>(utf8.size()));
    // A failed conversion keeps the text in its original script instead of losing it.
    if (!converted)
        return text;
    QString out = QString::fromUtf8(converted);
    // OpenCC allocated the string, so OpenCC frees it, after the copy above.
    opencc_convert_utf8_free(converted);
    return out;
}
