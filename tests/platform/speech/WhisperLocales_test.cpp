/*
 * Compares the table of whisper locales with the expected language codes and runs each Chinese
 * script conversion on sample text. The converter is built from the name the table holds, so a
 * wrong name fails just as a wrong conversion does.
 */
#include "platform/speech/WhisperLocales.h"

#include <gtest/gtest.h>

namespace {

TEST(WhisperLocales, EachLocaleHasItsWhisperLanguageAndChineseItsScript)
{
    struct Case {
        const char* locale;
        const char* language;
        // OpenCC's own examples of each conversion; empty for no conversion.
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        { "de-DE", "de", "", "" },
        { "en-GB", "en", "", "" },
        { "en-US", "en", "", "" },
        { "es-ES", "es", "", "" },
        { "fr-FR", "fr", "", "" },
        { "ja-JP", "ja", "", "" },
        { "ko-KR", "ko", "", "" },
        { "zh-CN", "zh", "軟體和滑鼠", "软体和滑鼠" },
        { "zh-HK", "zh", "软件和鼠标", "軟件和鼠標" },
        { "zh-TW", "zh", "软件和鼠标", "軟體和滑鼠" },
    };
    QList<SpeechLocale> listed;
    for (const WhisperLocale& locale : WhisperLocale::all())
        listed << locale.locale;
    // Catches a locale that is in the table but not in the cases; the loop below catches the
    // reverse.
    ASSERT_EQ(listed.size(), static_cast<qsizetype>(std::size(cases)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const WhisperLocale* locale = WhisperLocale::find({ c.locale });
        ASSERT_NE(locale, nullptr);
        EXPECT_EQ(locale->language, c.language);
        if (QString(c.input).isEmpty()) {
            EXPECT_TRUE(locale->scriptConversion.isEmpty());
            continue;
        }
        ASSERT_FALSE(locale->scriptConversion.isEmpty());
        const ScriptConverter converter(locale->scriptConversion);
        EXPECT_EQ(converter.convert(QString::fromUtf8(c.input)), QString::fromUtf8(c.output));
        // Feeding the result back in must change nothing, since speech text may already be in the
        // wanted script.
        EXPECT_EQ(converter.convert(QString::fromUtf8(c.output)), QString::fromUtf8(c.output)) << "already in its script";
    }
    // An unlisted region gives null rather than another Chinese locale.
    EXPECT_EQ(WhisperLocale::find({ "zh-SG" }), nullptr);
}

TEST(WhisperLocales, AMissingConversionIsAnError)
{
    EXPECT_THROW(ScriptConverter(QStringLiteral("no-such-conversion.json")), std::exception);
}

}
