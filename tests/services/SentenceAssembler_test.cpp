/*
 * Feeds speech results to SentenceAssembler and checks where it cuts them into transcript
 * segments. The main table plays a list of results into one assembler, since text left over from
 * one result carries into the next. It compares what each step emits, then the pending preview,
 * then what a flush returns. A second table checks how the text runs of one result become timed
 * pieces before any cutting. The remaining tests cover the character limit for each language,
 * character counting, spacing and the empty state.
 */
#include "services/SentenceAssembler.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

SpeechTextRun timed(const char* text, double start, double end)
{
    return { QString::fromUtf8(text), SpeechTimeRange { start, end } };
}

// Has no time range at all, which the assembler must fill in from neighbouring runs or from the
// result.
SpeechTextRun untimed(const char* text)
{
    return { QString::fromUtf8(text), std::nullopt };
}

// The word final is reserved only in class and virtual function declarations, so it can name a
// function.
SpeechResult final(QList<SpeechTextRun> runs, double start = 0, double end = 0)
{
    return { std::move(runs), { start, end }, true };
}

// A result of one timed run.
SpeechResult word(const char* text, double start, double end)
{
    // The result's own range equals that of its single run, so these cases can't show which of the
    // two was used.
    return final({ timed(text, start, end) }, start, end);
}

// Times are compared as exact doubles, so an expected time in the tables must be the very value
// the assembler passes on, without a tolerance.
struct Out {
    QString text;
    double start;
    double end;
    bool operator==(const Out&) const = default;
    friend void PrintTo(const Out& o, std::ostream* os) { *os << '"' << o.text.toStdString() << "\" " << o.start << "-" << o.end; }
};

std::vector<Out> outs(const QList<TranscriptSegment>& segments)
{
    std::vector<Out> out;
    for (const auto& s : segments) {
        // Checks on the way that every segment has an id and that no translation is set at this
        // stage. These can be EXPECT but not ASSERT, as an ASSERT returns without a value and
        // wouldn't compile in this function.
        EXPECT_FALSE(s.id.isNull());
        EXPECT_FALSE(s.english || s.japanese);
        out.push_back({ s.original, s.start, s.end });
    }
    return out;
}

Out out(const char* text, double start, double end)
{
    return { QString::fromUtf8(text), start, end };
}

// One result to ingest and the segments that this very call must return. An empty list means the
// text has to stay pending.
struct Step {
    SpeechResult result;
    std::vector<Out> emitted;
};

// The locale is used twice, to look up the character limit and as an argument of the assembler.
// The preview is expected after the last step, and the flushed segments are what remains at that
// point.
struct AssemblyCase {
    const char* name;
    const char* locale;
    std::vector<Step> steps;
    const char* previewAfter;
    std::vector<Out> flushed;
};

void PrintTo(const AssemblyCase& c, std::ostream* os) { *os << c.name; }

class Assembly : public ::testing::TestWithParam<AssemblyCase> { };

TEST_P(Assembly, CutsResultsIntoSegments)
{
    const AssemblyCase& c = GetParam();
    // Cuts come from a span over 8 seconds, too many characters for the locale, or a pause of more
    // than 2 seconds, besides the end of a sentence.
    SentenceAssembler assembler(8.0, SentenceAssembler::maxCharacters(c.locale), 2.0, c.locale);
    for (size_t i = 0; i < c.steps.size(); ++i)
        EXPECT_EQ(outs(assembler.ingest(c.steps[i].result)), c.steps[i].emitted) << "step " << i;
    // Has to be read before the flush, which empties the pending text. The checks after it make
    // sure that nothing is left and that a second flush doesn't emit the same text again.
    EXPECT_EQ(assembler.preview(), QString::fromUtf8(c.previewAfter));
    EXPECT_EQ(outs(assembler.flush()), c.flushed);
    EXPECT_EQ(assembler.preview(), QString());
    EXPECT_TRUE(assembler.flush().isEmpty());
}

// Results of one timed word each, half a second apart; texts given in order.
std::vector<Step> words(std::initializer_list<const char*> texts, double spacing = 0.5)
{
    std::vector<Step> steps;
    double t = 0;
    for (const char* text : texts) {
        // A word fills 80% of its slot. At the default spacing that is 0.4 s of speech and a 0.1 s
        // gap, far below the pause limit, so only length or duration can force a cut.
        steps.push_back({ word(text, t, t + spacing * 0.8), {} });
        t += spacing;
    }
    return steps;
}

// Expects a cut at one step, counted from 0, and leaves the others expecting nothing. The index
// must lie within the list, as it isn't checked.
std::vector<Step> withEmitted(std::vector<Step> steps, size_t at, std::vector<Out> emitted)
{
    steps[at].emitted = std::move(emitted);
    return steps;
}

// Every entry has six characters. Twelve joined by spaces make 12 * 6 + 11 = 83, within the limit
// of 84, and the thirteenth brings it to 90. The comma comes after 62 characters, in the second
// half of the limit, where a clause mark may be used as the cutting point.
const char* const thirteen[] = { "word01", "word02", "word03", "word04", "word05", "word06", "word07",
                                 "word08", "word9,", "word10", "word11", "word12", "word13" };

std::vector<Step> thirteenWords(bool withClauseMark)
{
    std::vector<Step> steps;
    for (int i = 0; i < 13; ++i) {
        // The replacement is just as long as "word9,", so both variants overflow at the same step
        // and differ only in the clause mark. The last word ends at 6.4 s, which keeps the
        // duration limit out of play.
        const char* text = (!withClauseMark && i == 8) ? "word09" : thirteen[i];
        steps.push_back({ word(text, i * 0.5, i * 0.5 + 0.4), {} });
    }
    return steps;
}

// Spaces are added between results but not between runs of one result, hence "earlylate". A piece
// is never split, so "Hi. So" goes out whole. A gap from 1 to 3.5 s flushes, while one from 1 to 3
// s is exactly the limit and does not. In the Chinese overflow case eight words make 40 characters
// and still fit; the ninth makes 45 and the cut falls after the comma, at 30. Nine words at one
// second each reach 8.8 s, so the ninth starts a new segment.
INSTANTIATE_TEST_SUITE_P(
    Table, Assembly,
    ::testing::Values(
        AssemblyCase { "SentenceEndEmitsAtOnce", "en-US", { { word("Hello world.", 0, 1), { out("Hello world.", 0, 1) } }, { word(" How are you", 1.2, 2), {} } }, "How are you", { out("How are you", 1.2, 2) } },
        AssemblyCase { "SpaceBetweenLatinResults", "en-US", { { word("Hello", 0, 0.5), {} }, { word("world.", 0.6, 1), { out("Hello world.", 0, 1) } } }, "", {} },
        AssemblyCase { "LeadingSpaceKept", "en-US", { { word("Hello", 0, 0.5), {} }, { word(" world.", 0.6, 1), { out("Hello world.", 0, 1) } } }, "", {} },
        AssemblyCase { "SpaceBeforePunctuation", "en-US", { { word("Hello", 0, 0.5), {} }, { word(", world.", 0.6, 1), { out("Hello , world.", 0, 1) } } }, "", {} },
        AssemblyCase { "ChineseJoinsWithoutSpace", "zh-TW", { { word("你好", 0, 0.5), {} }, { word("世界。", 0.6, 1), { out("你好世界。", 0, 1) } } }, "", {} },
        AssemblyCase { "MixedScriptsJoinWithoutSpace", "zh-TW", { { word("你好", 0, 0.5), {} }, { word("world", 0.6, 1), {} }, { word("世界", 1.1, 1.5), {} } }, "你好world世界", { out("你好world世界", 0, 1.5) } },
        AssemblyCase { "JapaneseSentencesInOneResult", "ja-JP", { { final({ timed("こんにちは。", 0, 1), timed("元気ですか？", 1, 2), timed("はい", 2, 2.5) }, 0, 2.5), { out("こんにちは。", 0, 1), out("元気ですか？", 1, 2) } } }, "はい", { out("はい", 2, 2.5) } },
        // As whisper gives them: one timed run per token, punctuation its own token.
        AssemblyCase { "TokenRunsCutAtTheirFullStop", "en-US", { { final({ timed(" Good", 0, 0.3), timed(" morning", 0.3, 0.6), timed(" everyone", 0.6, 1), timed(".", 1, 1.05), timed(" Today", 1.2, 1.5), timed(" we", 1.5, 1.6) }, 0, 1.6), { out("Good morning everyone.", 0, 1.05) } } }, "Today we", { out("Today we", 1.2, 1.6) } },
        AssemblyCase { "ChineseTokenRunsCutAtTheirFullStop", "zh-TW", { { final({ timed("今天", 0, 0.4), timed("天氣", 0.4, 0.8), timed("很好", 0.8, 1.2), timed("。", 1.2, 1.3), timed("我們", 1.4, 1.7), timed("開始", 1.7, 2) }, 0, 2), { out("今天天氣很好。", 0, 1.3) } } }, "我們開始", { out("我們開始", 1.4, 2) } },
        AssemblyCase { "PauseOverTwoSecondsFlushes", "en-US", { { word("Hello", 0, 1), {} }, { word("again", 3.5, 4), { out("Hello", 0, 1) } } }, "again", { out("again", 3.5, 4) } },
        AssemblyCase { "PauseOfExactlyTwoSecondsDoesNot", "en-US", { { word("Hello", 0, 1), {} }, { word("again", 3, 4), {} } }, "Hello again", { out("Hello again", 0, 4) } },
        AssemblyCase { "OverflowCutsAfterClauseMarkInSecondHalf", "en-US", withEmitted(thirteenWords(true), 12, { out("word01 word02 word03 word04 word05 word06 word07 word08 word9,", 0, 4.4) }), "word10 word11 word12 word13", { out("word10 word11 word12 word13", 4.5, 6.4) } },
        AssemblyCase { "OverflowWithoutClauseMarkCutsBeforeNewPiece", "en-US", withEmitted(thirteenWords(false), 12, { out("word01 word02 word03 word04 word05 word06 word07 word08 word09 word10 word11 word12", 0, 5.9) }), "word13", { out("word13", 6, 6.4) } },
        AssemblyCase { "ChineseOverflowAtForty", "zh-TW", withEmitted(words({ "一二三四五", "一二三四五", "一二三四五", "一二三四五", "一二三四五", "一二三四，", "一二三四五", "一二三四五", "一二三四五" }), 8, { out("一二三四五一二三四五一二三四五一二三四五一二三四五一二三四，", 0, 2.9) }), "一二三四五一二三四五一二三四五", { out("一二三四五一二三四五一二三四五", 3, 4.4) } },
        AssemblyCase { "DurationOverEightSecondsCuts", "en-US", withEmitted(words({ "one", "two", "three", "four", "five", "six", "seven", "eight", "nine" }, 1.0), 8, { out("one two three four five six seven eight", 0, 7.8) }), "nine", { out("nine", 8, 8.8) } },
        AssemblyCase { "SentenceEndInsideAPieceEmitsItWhole", "en-US", { { word("Hi. So", 0, 1), { out("Hi. So", 0, 1) } } }, "", {} },
        // A result that ends in "Mr." ends a sentence at the end of the text; inside one it does not.
        AssemblyCase { "AbbreviationDoesNotEndTheSentence", "en-US", { { final({ timed("Mr.", 0, 0.3), timed(" Smith is here.", 0.4, 1.5), timed(" Yes", 1.6, 2) }, 0, 2), { out("Mr. Smith is here.", 0, 1.5) } }, { word("Mr.", 2.1, 2.4), { out("Yes Mr.", 1.6, 2.4) } }, { word("Jones", 2.5, 3), {} } }, "Jones", { out("Jones", 2.5, 3) } },
        AssemblyCase { "EllipsisEndsOnlyAtTheEnd", "en-US", { { word("Well… then", 0, 1), {} }, { word("go…", 1.1, 1.5), { out("Well… then go…", 0, 1.5) } } }, "", {} },
        AssemblyCase { "ClosingQuoteHidesTheMark", "en-US", { { word("\"Stop.\"", 0, 0.5), {} }, { word("Then", 0.6, 1), {} } }, "\"Stop.\" Then", { out("\"Stop.\" Then", 0, 1) } },
        AssemblyCase { "LowercaseAfterPeriodStaysOneSentence", "en-US", { { final({ timed("go forward.", 0, 1), timed(" ten meters", 1.1, 2) }, 0, 2), {} } }, "go forward. ten meters", { out("go forward. ten meters", 0, 2) } },
        AssemblyCase { "UntimedPunctuationJoinsPreviousPiece", "zh-TW", { { final({ timed("你好", 0.5, 1), untimed("。") }, 0.5, 1.2), { out("你好。", 0.5, 1) } } }, "", {} },
        AssemblyCase { "NegativeStartAndBackwardsEnd", "en-US", { { final({ timed("early", -0.5, 0.3), timed("late", 2, 1.5) }, -0.5, 2), {} } }, "earlylate", { out("earlylate", 0, 2) } }));

struct PiecesCase {
    const char* name;
    SpeechResult result;
    QList<SentenceAssembler::Piece> expected;
};

void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

class Pieces : public ::testing::TestWithParam<PiecesCase> { };

// Calls the static function directly, so no pending text or limit plays a part in these cases.
TEST_P(Pieces, TurnRunsIntoTimedPieces)
{
    EXPECT_EQ(SentenceAssembler::pieces(GetParam().result), GetParam().expected);
}

// An untimed run before any timed one sits at the result's start with no length, and a later one
// at the end of the piece before it: " next" gets 3 to 3. If it has only punctuation it joins that
// piece and leaves its times alone, as in "a !". When no run is timed, the texts merge into one
// piece over the whole result, or 0 to 0 if that range isn't finite. A run with a non-finite time
// counts as untimed, and an end before its start is moved up to the start.
INSTANTIATE_TEST_SUITE_P(
    Table, Pieces,
    ::testing::Values(
        PiecesCase { "UntimedFirstRunStartsAtResultStart",
                     final({ untimed("so"), timed(" then", 2, 3), untimed(" next") }, 1, 4),
                     { { "so", 1, 1 }, { " then", 2, 3 }, { " next", 3, 3 } } },
        PiecesCase { "NoTimingSpansTheResult", final({ untimed("Hello"), untimed(" world") }, 1, 4), { { "Hello world", 1, 4 } } },
        PiecesCase { "NonFiniteRangeFallsBack", final({ untimed("x") }, nan, nan), { { "x", 0, 0 } } },
        PiecesCase { "NonFiniteRunTimeCountsAsUntimed", final({ timed("a", 1, 2), timed("b", nan, 5) }, 0, 5), { { "a", 1, 2 }, { "b", 2, 2 } } },
        PiecesCase { "EndBeforeStartEndsAtStart", final({ timed("x", 3, 2), timed("y", 3, 4) }, 0, 4), { { "x", 3, 3 }, { "y", 3, 4 } } },
        PiecesCase { "EmptyRunsSkipped", final({ untimed(""), timed("a", 1, 2), untimed(""), untimed(" !") }, 0, 2), { { "a !", 1, 2 } } },
        PiecesCase { "NothingGivesNothing", final({ untimed("") }, 0, 1), {} }));

TEST(SentenceAssembler, CharacterLimitFollowsTheLanguageCode)
{
    // Language subtags are case-insensitive.
    for (const char* locale : { "zh-TW", "zh", "ja-JP", "ko-KR", "yue-Hant-HK", "zh_CN", "ZH-tw", "Ja" })
        EXPECT_EQ(SentenceAssembler::maxCharacters(locale), 40) << locale;
    // "zho" shows that a mere prefix match with "zh" isn't enough. An empty locale gets the larger
    // limit too.
    for (const char* locale : { "en-US", "", "zho", "fr-FR" })
        EXPECT_EQ(SentenceAssembler::maxCharacters(locale), 84) << locale;
}

TEST(SentenceAssembler, CountsUserPerceivedCharacters)
{
    // 40 family emoji (one character, many code units each) stay within the limit.
    QString family;
    // Each family is three emoji joined by two zero-width joiners, 8 UTF-16 code units in all. The
    // string is thus 320 units long, and counting with QString::size() would put it far over the
    // limit of 40.
    for (int i = 0; i < 40; ++i)
        family += QString::fromUtf8("👨‍👩‍👧");
    SentenceAssembler assembler(8.0, 40, 2.0, "zh-TW");
    EXPECT_TRUE(assembler.ingest(final({ { family, SpeechTimeRange { 0, 1 } } }, 0, 1)).isEmpty());
    // The one segment returned is the emoji text, cut before the new piece. The times stay well
    // inside the duration and pause limits, so only the character count can cause this.
    EXPECT_TRUE(assembler.ingest(word("好", 1, 1.2)).size() == 1) << "the 41st character cuts";
}

// The decision rests on the last character of the first text and the first character of the
// second. Hangul counts as CJK here, so Korean pieces join without a space. "𠀋" lies outside the
// basic plane and takes two code units in a QString, so testing a single unit would not recognise
// it.
TEST(SentenceAssembler, NeedsSpaceOnlyBetweenNonCJKNonSpace)
{
    struct Case {
        const char* a;
        const char* b;
        bool expected;
    } cases[] = { { "Hello", "world", true }, { "Hello ", "world", false }, { "Hello", " world", false }, { "", "world", false }, { "Hello", "", false }, { "你好", "world", false }, { "Hello", "世界", false }, { "한국", "어", false }, { "a", "𠀋", false }, { "é", "a", true } };
    for (const auto& c : cases)
        EXPECT_EQ(SentenceAssembler::needsSpace(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected)
            << c.a << "|" << c.b;
}

TEST(SentenceAssembler, EmptyAssemblerHasNothing)
{
    SentenceAssembler assembler(8.0, 84, 2.0, "en-US");
    // Qt treats null and empty strings as equal, so the preview may return either.
    EXPECT_EQ(assembler.preview(), QString());
    EXPECT_TRUE(assembler.flush().isEmpty());
    // A result without runs must be accepted and produce nothing, even though its range is valid.
    EXPECT_TRUE(assembler.ingest(final({}, 0, 1)).isEmpty());
}

}
