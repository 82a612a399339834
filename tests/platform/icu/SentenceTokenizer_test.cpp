/*
 * Runs short texts through SentenceTokenizer and compares the pieces with a table of expected
 * sentences. The table holds both sides of the rules: marks that end a sentence in Latin, Chinese
 * and Japanese text, and places that look like an end but are none. Offsets are checked along with
 * the pieces, so a lost or doubled character also fails.
 */
#include "platform/icu/SentenceTokenizer.h"

#include <gtest/gtest.h>

namespace {

struct TokenCase {
    const char* locale;
    const char* text;
    std::vector<const char*> sentences;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.locale << " \"" << c.text << "\""; }

class SentenceTokens : public ::testing::TestWithParam<TokenCase> { };

// Pins the ICU behaviour the sentence assembler relies on.
TEST_P(SentenceTokens, SplitsAsICUDoes)
{
    const QString text = QString::fromUtf8(GetParam().text);
    SentenceTokenizer tokenizer(QString::fromUtf8(GetParam().locale));
    QStringList got;
    // Offsets count UTF-16 units. In "𠀋. Next" the first character takes two of them, so the
    // ranges are 0 to 4 and 4 to 8.
    qsizetype expectedStart = 0;
    for (const auto& range : tokenizer.sentences(text)) {
        EXPECT_EQ(range.start, expectedStart) << "ranges must cover the text without gaps";
        expectedStart = range.end;
        got << text.mid(range.start, range.end - range.start);
    }
    // The loop can't see a tail left out after the last range; this can.
    EXPECT_EQ(expectedStart, text.size());
    QStringList expected;
    for (const char* s : GetParam().sentences)
        expected << QString::fromUtf8(s);
    EXPECT_EQ(got, expected);
}

// The locale decides about abbreviations: "en-US" keeps "Mr. " with the name, "und" breaks after
// it. A lower-case letter holds a sentence together after a full stop ("here. ok") but not after a
// question mark ("Is it? yes").
INSTANTIATE_TEST_SUITE_P(
    Table, SentenceTokens,
    ::testing::Values(TokenCase { "en-US", "Hello world. How are you", { "Hello world. ", "How are you" } },
                      TokenCase { "en-US", "Hi. So", { "Hi. ", "So" } },
                      TokenCase { "en-US", "Hello world. ", { "Hello world. " } },
                      TokenCase { "en-US", "Mr. Smith is here. Yes", { "Mr. Smith is here. ", "Yes" } },
                      TokenCase { "und", "Mr. Smith", { "Mr. ", "Smith" } },
                      TokenCase { "en-US", "Is it? yes", { "Is it? ", "yes" } },
                      TokenCase { "en-US", "here. ok", { "here. ok" } },
                      TokenCase { "en-US", "Well… Then", { "Well… Then" } },
                      TokenCase { "en-US", "\"Stop.\" Then", { "\"Stop.\" ", "Then" } },
                      TokenCase { "en-US", "world.How", { "world.How" } },
                      TokenCase { "en-US", "Pi is 3.14 today", { "Pi is 3.14 today" } },
                      TokenCase { "en-US", "one\ntwo", { "one\n", "two" } },
                      TokenCase { "zh-TW", "你好世界。今天", { "你好世界。", "今天" } },
                      TokenCase { "ja-JP", "こんにちは。元気？はい", { "こんにちは。", "元気？", "はい" } },
                      TokenCase { "en-US", "𠀋. Next", { "𠀋. ", "Next" } },
                      TokenCase { "not a locale!", "A. B", { "A. ", "B" } }));

TEST(SentenceTokenizer, EmptyTextHasNoSentences)
{
    EXPECT_TRUE(SentenceTokenizer("en-US").sentences(QString()).isEmpty());
}

}
