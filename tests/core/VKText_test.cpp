/*
 * Checks how the app's language is chosen and how texts in three languages follow it. A valid
 * saved language wins; otherwise the first preferred language of the system decides, with English
 * as the last resort. The saved value and the provider of preferred languages are shared by the
 * whole process, so the tests set what they depend on, and those that replace the provider put an
 * English one back.
 */
#include "core/VKText.h"
#include "platform/settings/Defaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct PreferredCase {
    QStringList preferred;
    VKLanguage expected;
};

class SystemDefaultLanguage : public ::testing::TestWithParam<PreferredCase> {
protected:
    // The provider outlives the test, so English is put back even after a failed expectation.
    void TearDown() override
    {
        VKLanguages::setPreferredLanguagesProvider([] { return QStringList { "en" }; });
    }
};

TEST_P(SystemDefaultLanguage, FollowsOnlyTheFirstPreferredLanguage)
{
    const auto param = GetParam();
    VKLanguages::setPreferredLanguagesProvider([param] { return param.preferred; });
    EXPECT_EQ(VKLanguages::systemDefault(), param.expected);
    // current() equals the system default only as long as no valid language is saved.
    EXPECT_EQ(VKLanguages::current(), param.expected);
}

// Tags match on zh or ja at the start, whatever the case. With fr-FR before ja-JP the answer is
// English, as the second entry is not consulted, and yue-Hant-HK is English too because it does
// not begin with zh.
INSTANTIATE_TEST_SUITE_P(Table, SystemDefaultLanguage,
                         ::testing::Values(PreferredCase { { "zh-Hant-TW" }, VKLanguage::chinese },
                                           PreferredCase { { "ZH-Hans" }, VKLanguage::chinese },
                                           PreferredCase { { "ja-JP" }, VKLanguage::japanese },
                                           PreferredCase { { "en-GB" }, VKLanguage::english },
                                           PreferredCase { { "fr-FR", "ja-JP" }, VKLanguage::english },
                                           PreferredCase { { "yue-Hant-HK" }, VKLanguage::english },
                                           PreferredCase { {}, VKLanguage::english }));

TEST(VKLanguage, SavedValueThatIsNotARawValueFallsBackWithoutRewritingIt)
{
    // Japanese as the system language tells this fallback apart from the English last resort.
    VKLanguages::setPreferredLanguagesProvider([] { return QStringList { "ja-JP" }; });
    // Saved values are matched exactly, so "ZH" is refused here although a system tag in capitals
    // is accepted.
    for (const char* saved : { "fr", "ZH", "" }) {
        Defaults::shared().setValue(VKLanguages::key, QString::fromLatin1(saved));
        EXPECT_EQ(VKLanguages::current(), VKLanguage::japanese) << saved;
        EXPECT_EQ(Defaults::shared().string(VKLanguages::key), QString::fromLatin1(saved));
    }
    // A value of another type, a number here, falls back in the same way.
    Defaults::shared().setValue(VKLanguages::key, 1.0);
    EXPECT_EQ(VKLanguages::current(), VKLanguage::japanese);
    VKLanguages::setPreferredLanguagesProvider([] { return QStringList { "en" }; });
}

TEST(VKLanguage, RawValuesAreExactAndSaveRoundTrips)
{
    EXPECT_EQ(VKLanguages::fromRaw("zh"), VKLanguage::chinese);
    EXPECT_EQ(VKLanguages::fromRaw("ja"), VKLanguage::japanese);
    EXPECT_EQ(VKLanguages::fromRaw("En"), std::nullopt);
    VKLanguages::save(VKLanguage::japanese);
    EXPECT_EQ(Defaults::shared().string(VKLanguages::key), QStringLiteral("ja"));
    EXPECT_EQ(VKLanguages::current(), VKLanguage::japanese);
}

TEST(VKLocalizedError, DescriptionFollowsTheLanguageSavedWhenAsked)
{
    const VKTextError error({ "中文", "English", "日本語" });
    VKLanguages::save(VKLanguage::english);
    // The same error object answers differently after each save, so the language is looked up when
    // what() is called and not when the error is made.
    EXPECT_STREQ(error.what(), "English");
    VKLanguages::save(VKLanguage::japanese);
    EXPECT_STREQ(error.what(), "日本語");
    VKLanguages::save(VKLanguage::chinese);
    EXPECT_STREQ(error.what(), "中文");
}

TEST(VKText, FromErrorKeepsLocalizedTextsAndCopiesForeignDescriptions)
{
    const VKText own { "甲", "A", "あ" };
    EXPECT_EQ(VKText::fromError(std::make_exception_ptr(VKTextError(own))), own);
    const VKText foreign = VKText::fromError(std::make_exception_ptr(std::runtime_error("disk full")));
    // A foreign exception has one description only, so it fills all three languages.
    EXPECT_EQ(foreign, (VKText { "disk full", "disk full", "disk full" }));
}

TEST(VKText, PrefixedJoinsFieldByField)
{
    const VKText prefix { "無法開始錄影：", "Could not start recording: ", "録画を開始できませんでした：" };
    const VKText joined = VKText::prefixed(prefix, std::make_exception_ptr(VKTextError({ "甲", "A", "あ" })));
    EXPECT_EQ(joined, (VKText { "無法開始錄影：甲", "Could not start recording: A", "録画を開始できませんでした：あ" }));
}

}

TEST(VKLocalizedError, DescriptionsMayBeAskedFromSeveralThreadsAtOnce)
{
    // Saved before the threads start, so 4 times 200 calls all have one right answer.
    VKLanguages::save(VKLanguage::english);
    const VKTextError error({ "中文", "English", "日本語" });
    std::vector<std::thread> readers;
    // The threads only count mismatches; the single check comes after the join.
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (std::string(error.what()) != "English")
                    ++wrong;
        });
    // The threads refer to locals of this test and must end before those go.
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0);
    const VKTextError copy = error;
    EXPECT_STREQ(copy.what(), "English");
}
