/*
 * Tests the exchange with the command-line tool stage by stage: building the arguments and the
 * user message, splitting the output into result lines, and turning such a line into a translation
 * or a worded error. StreamJSONReader is driven by hand: tests push bytes with receive() and
 * receiveStderr(), call finish() for the end of output, and await the tasks that nextResult()
 * returns. Failures arrive as ClaudeTranslationError, which two helpers turn into text for
 * comparing.
 */
#include "services/ClaudeConversation.h"
#include "services/ClaudeFakeWorld.h"
#include "services/ClaudeOneShot.h"
#include "services/ClaudeStreamJSONReader.h"
#include "services/ClaudeTranslationError.h"

#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace ClaudeConversation;

namespace {

// Catches only ClaudeTranslationError; another exception passes through to the test. If nothing is
// thrown, a failure is recorded and empty text returned, so a comparison that follows may fail as
// well.
VKText errorText(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const ClaudeTranslationError& error) {
        return error.text();
    }
    ADD_FAILURE() << "no ClaudeTranslationError";
    return {};
}

VKText awaitError(QCoro::Task<QByteArray> task)
{
    return errorText([&] { testing_support::await(std::move(task)); });
}

// Text and code fences around the object are ignored. Two objects side by side give nothing
// instead of one being picked, and so do an array, reversed braces and broken JSON.
TEST(ClaudeJSONExtraction, FindsTheObjectAmongOtherLines)
{
    struct Case {
        const char* text;
        const char* expected; // compact JSON, or null for nothing
    };
    const Case cases[] = {
        { "Here you go:\n```json\n{\"en\": \"Hi\", \"ja\": \"やあ\"}\n```\nHope it helps.", R"({"en":"Hi","ja":"やあ"})" },
        { "  \t ```\n{\"a\":1}\n   ```   \n", R"({"a":1})" },
        { "} then {", nullptr },
        { "no braces at all", nullptr },
        { "{\"outer\":{\"inner\":true}} trailing", R"({"outer":{"inner":true}})" },
        { "[1]", nullptr },
        { "{\"a\":1} and {\"b\":2}", nullptr },
        { "{\"broken\": }", nullptr },
        { "{\"list\":[1,2]}", R"({"list":[1,2]})" },
    };
    for (const Case& c : cases) {
        const auto object = extractJSONObject(QString::fromUtf8(c.text));
        if (!c.expected) {
            EXPECT_FALSE(object) << c.text;
            continue;
        }
        ASSERT_TRUE(object) << c.text;
        EXPECT_EQ(QJsonDocument(*object).toJson(QJsonDocument::Compact), QByteArray(c.expected)) << c.text;
    }
}

TEST(ClaudeConversationArguments, AreTheEighteenFixedOnesWithThePrompt)
{
    const QStringList args = arguments();
    ASSERT_EQ(args.size(), 18);
    // The arguments at 3 and 6 are empty strings and have to stay in the list; dropping one would
    // shift those behind it, such as the prompt at 12 that follows its flag at 11.
    EXPECT_TRUE(args[3].isEmpty());
    EXPECT_TRUE(args[6].isEmpty());
    EXPECT_EQ(args[11], QStringLiteral("--system-prompt"));
    EXPECT_EQ(args[12], systemPrompt());
    // The sizes pin the prompt text: 1493 UTF-16 units but 1521 UTF-8 bytes, as some characters
    // lie outside ASCII. An edit that changes its length has to change these numbers too.
    EXPECT_EQ(systemPrompt().size(), 1493);
    EXPECT_EQ(systemPrompt().toUtf8().size(), 1521);
    EXPECT_EQ(systemPrompt().split(QLatin1Char('\n')).size(), 14);
    EXPECT_FALSE(systemPrompt().endsWith(QLatin1Char('\n')));
}

// Context entries are trimmed and blank ones left out; when none remains, the whole context block
// goes.
TEST(ClaudeUserMessage, CarriesUsableContextThenTheSentence)
{
    EXPECT_EQ(makeUserMessage(QStringLiteral("C"), { QStringLiteral(" A \n"), QStringLiteral("  "), QStringLiteral("B") }),
              QStringLiteral("<context>\nA\nB\n</context>\n<current>\nC\n</current>"));
    EXPECT_EQ(makeUserMessage(QStringLiteral("C"), { QStringLiteral("\n") }), QStringLiteral("<current>\nC\n</current>"));

    // One record is one line, so line breaks inside the sentence have to be escaped in the JSON;
    // parsing it back restores them.
    const QByteArray line = userMessageLine(QStringLiteral("<current>\n\"引號\"\n</current>"));
    EXPECT_FALSE(line.contains('\n'));
    const QJsonObject record = QJsonDocument::fromJson(line).object();
    EXPECT_EQ(record.value(QStringLiteral("type")).toString(), QStringLiteral("user"));
    EXPECT_EQ(record.value(QStringLiteral("message"))[QStringLiteral("role")].toString(), QStringLiteral("user"));
    EXPECT_EQ(record.value(QStringLiteral("message"))[QStringLiteral("content")].toString(),
              QStringLiteral("<current>\n\"引號\"\n</current>"));
}

QByteArray resultLine(const QJsonObject& fields)
{
    QJsonObject record = fields;
    record.insert(QStringLiteral("type"), QStringLiteral("result"));
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

TEST(ClaudeResultRecord, ReadsTranslationsInTheirAcceptedForms)
{
    struct Case {
        const char* answer;
        const char* english;
        const char* japanese;
    };
    // A key en that is present wins over english even when it is not a string: 5 reads as empty
    // text and "ignored" is not used. One empty language is accepted as long as the other has
    // text.
    const Case cases[] = {
        { R"({"en":" Hello ","ja":"こんにちは\n"})", "Hello", "こんにちは" },
        { "```json\n{\"en\":\"Hi\",\"ja\":\"やあ\"}\n```", "Hi", "やあ" },
        { R"({"english":"Hi","japanese":"やあ"})", "Hi", "やあ" },
        { R"({"en":"","ja":"やあ"})", "", "やあ" },
        { R"({"en":5,"english":"ignored","ja":"やあ"})", "", "やあ" },
        { R"({"en":"Hi","ja":"やあ","note":"extra"})", "Hi", "やあ" },
    };
    for (const Case& c : cases) {
        const Translation t = parseResultLine(resultLine({ { "subtype", "success" }, { "is_error", false }, { "result", c.answer } }));
        EXPECT_EQ(t.english, QString::fromUtf8(c.english)) << c.answer;
        EXPECT_EQ(t.japanese, QString::fromUtf8(c.japanese)) << c.answer;
    }
    // No subtype and no is_error count as a success.
    EXPECT_EQ(parseResultLine(resultLine({ { "result", R"({"en":"a","ja":"b"})" } })).english, QStringLiteral("a"));
}

TEST(ClaudeResultRecord, WordsEveryFailure)
{
    const VKText claudeError = ClaudeTexts::claudeErrorPrefix();
    const VKText unreadable = ClaudeTexts::unreadableTranslationPrefix();
    const QString longAnswer = QString(100, QLatin1Char('x'));
    struct Case {
        QByteArray line;
        VKText expected;
    };
    // Shows the order of the choices. Sign-in words in any letter case come first; then the result
    // text is quoted, or the subtype when the result is empty or absent. is_error true is a
    // failure even beside the subtype success, and an error subtype is one even when is_error is
    // false. An unreadable answer of 100 characters is quoted up to 80.
    const Case cases[] = {
        { resultLine({ { "is_error", true }, { "result", "Not logged in · Please run /login" } }), ClaudeTexts::notSignedIn() },
        { resultLine({ { "is_error", true }, { "result", "you are NOT LOGGED IN" } }), ClaudeTexts::notSignedIn() },
        { resultLine({ { "is_error", true }, { "result", "try /LOGIN first" } }), ClaudeTexts::notSignedIn() },
        { resultLine({ { "is_error", true }, { "result", "" }, { "subtype", "error_max_turns" } }),
          VKText::prefixed(claudeError, { "error_max_turns", "error_max_turns", "error_max_turns" }) },
        { resultLine({ { "is_error", false }, { "subtype", "error_during_execution" } }),
          VKText::prefixed(claudeError, { "error_during_execution", "error_during_execution", "error_during_execution" }) },
        { resultLine({ { "is_error", true }, { "result", "overloaded" }, { "subtype", "success" } }),
          VKText::prefixed(claudeError, { "overloaded", "overloaded", "overloaded" }) },
        { resultLine({ { "subtype", "success" }, { "result", longAnswer } }),
          VKText::prefixed(unreadable, { longAnswer.left(80), longAnswer.left(80), longAnswer.left(80) }) },
        { resultLine({ { "result", R"({"en":" ","ja":""})" } }), ClaudeTexts::emptyResult() },
        { "not json", ClaudeTexts::unreadableData() },
        { "[1]", ClaudeTexts::unreadableData() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorText([&] { parseResultLine(c.line); }), c.expected) << c.line.toStdString();
}

TEST(ClaudeTexts, NameWholeSecondsAndTheStatus)
{
    // Fractions of a second are cut off, not rounded: 7.9 gives 7.
    EXPECT_EQ(ClaudeTexts::runTimedOut(7.9).en, QStringLiteral("Claude Code did not respond within 7 seconds and was stopped."));
    EXPECT_EQ(ClaudeTexts::runTimedOut(20.0).zh, QStringLiteral("Claude Code 沒有在 20 秒內回應，已中止。"));
    EXPECT_EQ(ClaudeTexts::runTimedOut(20.0).ja, QStringLiteral("Claude Code が 20 秒以内に応答しなかったため、中止しました。"));
    EXPECT_EQ(ClaudeTexts::translationTimedOut(60.0).en,
              QStringLiteral("Translation timed out (no response for over 60 seconds). The Claude Code process was stopped."));
    EXPECT_EQ(ClaudeTexts::translationTimedOut(60.0).zh, QStringLiteral("翻譯逾時（超過 60 秒沒有回應），已中止 Claude Code 程序。"));
    EXPECT_EQ(ClaudeTexts::translationTimedOut(60.0).ja,
              QStringLiteral("翻訳がタイムアウトしました（60 秒以上応答なし）。Claude Code のプロセスを中止しました。"));
    EXPECT_EQ(ClaudeTexts::exitCode(2).ja, QStringLiteral("Claude Code の実行に失敗しました（終了コード 2）。"));
}

TEST(ClaudeStderrTail, IsAddedInEachLanguage)
{
    const VKText text = ClaudeTexts::endedUnexpectedly();
    // No tail and an empty tail both leave the text as it was, without the message label.
    EXPECT_EQ(appendingStderrTail(text, std::nullopt), text);
    EXPECT_EQ(appendingStderrTail(text, QString()), text);
    const VKText tailed = appendingStderrTail(text, QStringLiteral("boom"));
    EXPECT_EQ(tailed.zh, QStringLiteral("Claude Code 程序意外結束。訊息：boom"));
    EXPECT_EQ(tailed.en, QStringLiteral("The Claude Code process ended unexpectedly. Message: boom"));
    EXPECT_EQ(tailed.ja, QStringLiteral("Claude Code のプロセスが予期せず終了しました。メッセージ：boom"));
}

// The english text is pasted into the inner JSON without escaping, so it must not hold quotes or
// backslashes.
QByteArray answerLine(const char* english)
{
    return resultLine({ { "subtype", "success" }, { "result", QStringLiteral("{\"en\":\"%1\",\"ja\":\"x\"}").arg(QLatin1String(english)) } });
}

class ReaderTest : public ::testing::Test {
protected:
    std::shared_ptr<StreamJSONReader> reader = std::make_shared<StreamJSONReader>();
};

TEST_F(ReaderTest, HandsOnResultLinesOnlyWhenTheirLineEnds)
{
    const QByteArray line = answerLine("one");
    auto waiting = reader->nextResult(5);
    // The record of another type is passed over, and only the first ten bytes of the result line
    // follow, so the request has to stay open.
    reader->receive(R"({"type":"system","subtype":"init"})"
                    "\n"
                    + line.left(10));
    testing_support::drainEvents();
    EXPECT_FALSE(waiting.isReady());
    reader->receive(line.mid(10) + "\r\n");
    const QByteArray got = testing_support::await(std::move(waiting));
    // Only the newline is removed. The carriage return stays and counts as white space for the
    // JSON parser.
    EXPECT_EQ(got, line + "\r");
    EXPECT_EQ(parseResultLine(got).english, QStringLiteral("one"));
}

TEST_F(ReaderTest, QueuesASecondResultForTheNextRequest)
{
    auto first = reader->nextResult(5);
    // A blank line, text that is not JSON, an array, another type and a type that is no string are
    // all passed over; only the two results count.
    reader->receive(answerLine("one") + "\n\nnot json\n[1]\n{\"type\":\"assistant\"}\n{\"type\":5}\n" + answerLine("two") + "\n");
    EXPECT_EQ(testing_support::await(std::move(first)), answerLine("one"));
    reader->finish();
    // A line that arrived before the end is still handed out after it.
    EXPECT_EQ(testing_support::await(reader->nextResult(5)), answerLine("two"));
    EXPECT_EQ(awaitError(reader->nextResult(5)), ClaudeTexts::hasEnded());
}

// The request waiting at the end and one made afterwards get different texts, both with the same
// tail. The two stderr pieces are joined before trimming, so the line break between them stays.
TEST_F(ReaderTest, EndOfOutputFailsTheWaitingRequestWithTheErrorTail)
{
    auto waiting = reader->nextResult(5);
    reader->receiveStderr("  first words\n");
    reader->receiveStderr("last words\n");
    reader->finish();
    const VKText expected = appendingStderrTail(ClaudeTexts::endedUnexpectedly(), QStringLiteral("first words\nlast words"));
    EXPECT_EQ(awaitError(std::move(waiting)), expected);
    EXPECT_EQ(awaitError(reader->nextResult(5)), appendingStderrTail(ClaudeTexts::hasEnded(), QStringLiteral("first words\nlast words")));
}

TEST_F(ReaderTest, TimesOutAndQueuesTheLateLine)
{
    // A timeout ends only the request: the reader goes on, and the late line is queued for the
    // next one.
    EXPECT_EQ(awaitError(reader->nextResult(0.05)), ClaudeTexts::translationTimedOut(0.05));
    reader->receive(answerLine("late") + "\n");
    EXPECT_EQ(testing_support::await(reader->nextResult(5)), answerLine("late"));
    // An old timer never fails a newer request.
    auto second = reader->nextResult(0.2);
    reader->receive(answerLine("in time") + "\n");
    EXPECT_EQ(testing_support::await(std::move(second)), answerLine("in time"));
    auto third = reader->nextResult(5);
    // The condition is never true, so this runs events for the full 300 ms. That is past the 0.2 s
    // limit of the second request, whose timer must not end the third.
    testing_support::spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(third.isReady());
    reader->finish();
    EXPECT_EQ(awaitError(std::move(third)), ClaudeTexts::endedUnexpectedly());
}

TEST_F(ReaderTest, AnEndlessLineIsBadOutputAndNeverHeldBeyondTheBound)
{
    auto waiting = reader->nextResult(5);
    const QByteArray piece(64 * 1024, 'x');
    bool wanted = true;
    int pieces = 0;
    while (wanted && pieces < 64) {
        wanted = reader->receive(piece);
        ++pieces;
        EXPECT_LE(reader->bufferedBytes(), StreamJSONReader::maxLineBytes);
    }
    EXPECT_FALSE(wanted);
    // The refused piece is the first that would pass the bound, hence the whole pieces that fit
    // plus one.
    EXPECT_EQ(pieces, int(StreamJSONReader::maxLineBytes / piece.size()) + 1);
    EXPECT_EQ(awaitError(std::move(waiting)), ClaudeTexts::unreadableData());
    EXPECT_TRUE(reader->isFinished());
    EXPECT_EQ(reader->bufferedBytes(), 0);
    // Nothing more is taken, not even a good answer.
    EXPECT_FALSE(reader->receive(answerLine("late") + "\n"));
    EXPECT_EQ(reader->queuedResults(), 0);
}

TEST_F(ReaderTest, ALineJustWithinTheBoundIsRead)
{
    QByteArray line = answerLine("long");
    // Spaces after the opening brace are ignored by JSON, so the line grows to the exact bound and
    // keeps its meaning. The newline that ends it is not counted in the bound.
    line.insert(1, QByteArray(" ").repeated(StreamJSONReader::maxLineBytes - line.size()));
    ASSERT_EQ(line.size(), StreamJSONReader::maxLineBytes);
    auto waiting = reader->nextResult(5);
    EXPECT_TRUE(reader->receive(line.left(1000)));
    EXPECT_TRUE(reader->receive(line.mid(1000) + "\n"));
    EXPECT_EQ(parseResultLine(testing_support::await(std::move(waiting))).english, QStringLiteral("long"));
}

TEST_F(ReaderTest, ResultLinesThatNobodyAskedForAreBoundedToo)
{
    auto first = reader->nextResult(5);
    QByteArray flood;
    for (int i = 0; i < 100; ++i)
        flood += answerLine("again") + "\n";
    // The request waiting before the flood still gets its answer.
    EXPECT_FALSE(reader->receive(answerLine("one") + "\n" + flood));
    // The first line went to the waiting request and took no place in the queue; the overflow then
    // ended the reader and emptied the queue.
    EXPECT_EQ(testing_support::await(std::move(first)), answerLine("one"));
    EXPECT_TRUE(reader->isFinished());
    EXPECT_EQ(reader->queuedResults(), 0);
    EXPECT_EQ(awaitError(reader->nextResult(5)), ClaudeTexts::hasEnded());

    // Up to the bound they wait for later requests.
    reader = std::make_shared<StreamJSONReader>();
    for (qsizetype i = 0; i < StreamJSONReader::maxQueuedResults; ++i)
        EXPECT_TRUE(reader->receive(answerLine("queued") + "\n"));
    EXPECT_EQ(reader->queuedResults(), StreamJSONReader::maxQueuedResults);
    EXPECT_EQ(testing_support::await(reader->nextResult(5)), answerLine("queued"));
}

TEST_F(ReaderTest, KeepsABoundedErrorTail)
{
    EXPECT_EQ(reader->stderrText(), std::nullopt);
    reader->receiveStderr(" \n\t ");
    EXPECT_EQ(reader->stderrText(), std::nullopt);

    // 5000 bytes whose last 2000 begin with the last two bytes of a three-byte character.
    QByteArray bytes(2999, 'a');
    // The cut falls at byte 3000, one byte into this character. The tail is then 1998 letters
    // behind two stray bytes, and only its last 300 characters are reported, so the stray bytes do
    // not show.
    bytes += "\xe7\xbf\xbb";
    bytes += QByteArray(1998, 'z');
    ASSERT_EQ(bytes.size(), 5000);
    reader->receiveStderr(bytes.left(1234));
    reader->receiveStderr(bytes.mid(1234));
    EXPECT_EQ(reader->stderrText(), QString(300, QLatin1Char('z')));

    // The same cut, with few enough characters behind it to see the front:
    // a letter carrying 998 combining accents is one character.
    QByteArray accented = QByteArray("\xe7\xbf\xbb") + "e";
    for (int i = 0; i < 998; ++i)
        accented += "\xcc\x81";
    accented += "f";
    reader = std::make_shared<StreamJSONReader>();
    reader->receiveStderr(QByteArray(3000, 'a') + accented);
    // The input behind the run of a is 3 + 1 + 1996 + 1 = 2001 bytes, so the cut at 2000 again
    // drops the first byte, and the two left decode to two replacement characters. That makes 1002
    // UTF-16 units but only four characters as a reader sees them, within the limit of 300, so
    // nothing more is cut.
    QString expected = QString(2, QChar(0xFFFD)) + QLatin1Char('e') + QString(998, QChar(0x0301)) + QLatin1Char('f');
    EXPECT_EQ(reader->stderrText(), expected);
}

}
