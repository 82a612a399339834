/*
 * Follows a transcript segment from the transcriber's callback through the translation queue to
 * the exported subtitles, with edits by hand on the way. A final segment joins the model's list
 * and waits its turn, as one translation runs at a time; the result fills in English and Japanese,
 * unless the original was edited meanwhile or a new recording has begun. Holding translations and
 * completing them by index lets a test stop in the middle of that path. After a recording has
 * ended, an edit also exports again, so the translator and exporter call counts show what it set
 * off.
 */
#include "AppModelFixture.h"

#include <thread>

using testing_support::spinUntil;

namespace {

// Transcript tests start from a finished recording unless they say otherwise,
// so that every change re-saves the subtitles.
class AppModelTranscriptTest : public AppModelRecordingTest {
protected:
    // join() guarantees that the callback has returned, not that the model has the segment: that
    // arrives through the event loop, so callers wait with spinUntil() or settle() before they
    // look at the list.
    void emitFromTranscriberThread(const TranscriptSegment& s)
    {
        std::thread([&] { transcriber->emitFinal(s); }).join();
    }

    QStringList originals() const
    {
        QStringList texts;
        for (const TranscriptSegment& s : model->segments())
            texts << s.original;
        return texts;
    }

    const TranscriptSegment& at(qsizetype index) const { return model->segments()[index]; }
};

}

TEST_F(AppModelTranscriptTest, SegmentsAreTranslatedOneAtATimeWithUpToThreeBeforeAsContext)
{
    translator->holdTranslations = true;
    startAndWait();
    std::thread([&] { transcriber->emitVolatile(QStringLiteral("one tw")); }).join();
    ASSERT_TRUE(spinUntil([&] { return model->volatileText() == QStringLiteral("one tw"); }));

    const QStringList spoken { "one", "two", "three", "four", "five" };
    for (const QString& text : spoken)
        emitFromTranscriberThread(segment(text));
    ASSERT_TRUE(spinUntil([&] { return model->segments().size() == 5; }));
    EXPECT_TRUE(model->volatileText().isEmpty());
    settle();
    EXPECT_EQ(translator->translateCalls.size(), 1) << "one translation in flight";

    // Completing translation i is what lets i + 1 start. The settle() gives a wrongly started
    // extra call time to appear before the exact count is checked.
    for (qsizetype i = 0; i < spoken.size(); ++i) {
        ASSERT_TRUE(spinUntil([&] { return translator->translateCalls.size() == i + 1; })) << i;
        settle();
        EXPECT_EQ(translator->translateCalls.size(), i + 1);
        translator->complete(i);
    }
    ASSERT_TRUE(spinUntil([&] { return at(4).english.has_value(); }));
    // The context is a sliding window over the originals: "five" is sent with "two", "three" and
    // "four", and "one" has dropped out.
    const QList<QStringList> contexts { {}, { "one" }, { "one", "two" }, { "one", "two", "three" }, { "two", "three", "four" } };
    for (qsizetype i = 0; i < spoken.size(); ++i) {
        EXPECT_EQ(translator->translateCalls[i].text, spoken[i]);
        EXPECT_EQ(translator->translateCalls[i].context, contexts[i]) << i;
        EXPECT_EQ(at(i).english, "en:" + spoken[i]);
        EXPECT_EQ(at(i).japanese, "ja:" + spoken[i]);
    }
}

TEST_F(AppModelTranscriptTest, MixedAudioGoesStraightToTheTranscriberOnTheAudioThread)
{
    startAndWait();
    const auto buffer = std::make_shared<const AudioBuffer>(480);
    // The join also orders the threads, so appendedTimes() can be read right after it without a
    // wait.
    std::thread([&] { engine->emitMixedAudio(buffer, 1.25); }).join();
    // No event loop turn needed: the model is not involved.
    EXPECT_EQ(transcriber->appendedTimes(), QList<double> { 1.25 });
}

TEST_F(AppModelTranscriptTest, EditWhileInFlightDropsTheLateResultAndTranslatesAgain)
{
    translator->holdTranslations = true;
    startAndWait();
    const TranscriptSegment s = segment("helo world");
    emitFromTranscriberThread(s);
    ASSERT_TRUE(spinUntil([&] { return translator->pending() == 1; }));

    model->editOriginal(s.id, QStringLiteral("  hello world\n"));
    EXPECT_EQ(at(0).original, QStringLiteral("hello world"));
    EXPECT_TRUE(model->retranslatingIDs().contains(s.id));

    // Answers the request for "helo world", which no longer matches the segment. The answer must
    // still free the queue, or the corrected text would never be sent.
    translator->complete(0);
    ASSERT_TRUE(spinUntil([&] { return translator->translateCalls.size() == 2; }));
    EXPECT_FALSE(at(0).english) << "the result for the old text is dropped";
    EXPECT_TRUE(model->retranslatingIDs().contains(s.id)) << "until the second translation ends";
    EXPECT_EQ(translator->translateCalls[1].text, QStringLiteral("hello world"));

    translator->complete(1);
    ASSERT_TRUE(spinUntil([&] { return at(0).english.has_value(); }));
    EXPECT_EQ(at(0).english, QStringLiteral("en:hello world"));
    EXPECT_TRUE(model->retranslatingIDs().isEmpty());
}

TEST_F(AppModelTranscriptTest, HandWrittenTranslationsAreKept)
{
    startAndWait();
    const TranscriptSegment a = segment("first");
    const TranscriptSegment b = segment("second");
    transcriber->emitFinal(a);
    transcriber->emitFinal(b);
    stopAndWait();
    ASSERT_EQ(at(1).english, QStringLiteral("en:second"));

    // English written by hand, then the original edited: only the Japanese follows.
    model->editTranslation(a.id, VKLanguage::english, QStringLiteral("  First!  "));
    EXPECT_EQ(at(0).english, QStringLiteral("First!"));
    EXPECT_TRUE(model->manualEnglishIDs().contains(a.id));
    // The translations follow an edited original one language at a time: English is marked as
    // manual and stays "First!", while Japanese is replaced.
    model->editOriginal(a.id, QStringLiteral("first, edited"));
    ASSERT_TRUE(spinUntil([&] { return at(0).japanese == QStringLiteral("ja:first, edited"); }));
    EXPECT_EQ(at(0).english, QStringLiteral("First!"));

    // Both written by hand: an edit of the original asks for nothing and saves.
    model->editTranslation(b.id, VKLanguage::english, QStringLiteral("Second"));
    model->editTranslation(b.id, VKLanguage::japanese, QStringLiteral("二番目"));
    settle();
    // Counted after settle(), so work started by the two edits above is not blamed on the next
    // one. With both languages manual, that edit must cause one export and no translation.
    const qsizetype translations = translator->translateCalls.size();
    const qsizetype exports = exporter->calls.size();
    model->editOriginal(b.id, QStringLiteral("second, edited"));
    settle();
    EXPECT_EQ(translator->translateCalls.size(), translations);
    EXPECT_FALSE(model->retranslatingIDs().contains(b.id));
    EXPECT_EQ(exporter->calls.size(), exports + 1);
    EXPECT_EQ(exporter->calls.last().segments[1].original, QStringLiteral("second, edited"));
}

TEST_F(AppModelTranscriptTest, ClearingATranslationLeavesItEmptyAndSaves)
{
    startAndWait();
    const TranscriptSegment s = segment("hello");
    transcriber->emitFinal(s);
    stopAndWait();
    model->editTranslation(s.id, VKLanguage::japanese, QStringLiteral("こんにちは"));
    ASSERT_TRUE(model->manualJapaneseIDs().contains(s.id));
    const qsizetype translations = translator->translateCalls.size();
    const qsizetype exports = exporter->calls.size();

    // Whitespace trims to nothing, which removes the translation and its manual mark. No automatic
    // translation is requested in its place, so the language stays empty until a later edit.
    model->editTranslation(s.id, VKLanguage::japanese, QStringLiteral(" \n\t"));
    settle();
    EXPECT_FALSE(at(0).japanese);
    EXPECT_FALSE(model->manualJapaneseIDs().contains(s.id));
    EXPECT_EQ(exporter->calls.size(), exports + 1);
    EXPECT_EQ(translator->translateCalls.size(), translations);
}

TEST_F(AppModelTranscriptTest, EditsThatChangeNothingDoNothing)
{
    startAndWait();
    const TranscriptSegment s = segment("hello");
    transcriber->emitFinal(s);
    stopAndWait();
    QSignalSpy spy(model.get(), &AppModel::segmentsChanged);
    const qsizetype exports = exporter->calls.size();
    const qsizetype translations = translator->translateCalls.size();

    model->editOriginal(s.id, QStringLiteral("   ")); // cannot be emptied
    model->editOriginal(s.id, QStringLiteral(" hello ")); // same text once trimmed
    model->editOriginal(QUuid::createUuid(), QStringLiteral("x")); // no such segment
    // Chinese is not among the translations a segment can be given by hand, so this is ignored.
    model->editTranslation(s.id, VKLanguage::chinese, QStringLiteral("你好"));
    // Equal to the automatic translation, so it must not mark English as manual; otherwise a later
    // edit of the original would leave this text behind.
    model->editTranslation(s.id, VKLanguage::english, QStringLiteral("en:hello"));
    model->editTranslation(QUuid::createUuid(), VKLanguage::english, QStringLiteral("x"));
    settle();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(at(0).original, QStringLiteral("hello"));
    EXPECT_EQ(exporter->calls.size(), exports);
    EXPECT_EQ(translator->translateCalls.size(), translations);
    EXPECT_TRUE(model->manualEnglishIDs().isEmpty());
}

TEST_F(AppModelTranscriptTest, FailedTranslationShowsTheWarningUntilTheNextSuccess)
{
    startAndWait();
    translator->fail("translate", fakeError(VKText { "逾時", "timed out", "タイムアウト" }));
    const TranscriptSegment s = segment("one");
    transcriber->emitFinal(s);
    ASSERT_TRUE(spinUntil([&] { return model->translationWarning().has_value(); }));
    EXPECT_EQ(model->translationWarning(),
              (VKText { "翻譯失敗：逾時", "Translation failed: timed out", "翻訳に失敗しました：タイムアウト" }));
    EXPECT_FALSE(at(0).english);
    settle();
    EXPECT_EQ(translator->translateCalls.size(), 1) << "not queued again";

    translator->clearFailure("translate");
    transcriber->emitFinal(segment("two"));
    ASSERT_TRUE(spinUntil([&] { return !model->translationWarning().has_value(); }));
    // The warning tells how the latest translation went. It clears when "two" succeeds, even
    // though "one" still has no translation.
    EXPECT_FALSE(at(0).english);
    EXPECT_EQ(at(1).english, QStringLiteral("en:two"));
}

TEST_F(AppModelTranscriptTest, ATranslationOfTheLastRecordingIsDroppedWhenTheNextStarts)
{
    translator->holdTranslations = true;
    startAndWait();
    transcriber->emitFinal(segment("old"));
    ASSERT_TRUE(spinUntil([&] { return translator->pending() == 1; }));
    // Stop without waiting the minute out: let the wait time out at once.
    model->toggleRecording();
    // The model gets back to idle although the translation is still pending, which is how it can
    // reach into the next recording.
    ASSERT_TRUE(spinUntil([&] { return model->phase().is(Kind::idle); }));

    startAndWait();
    const TranscriptSegment fresh = segment("new");
    transcriber->emitFinal(fresh);
    settle();
    EXPECT_EQ(translator->translateCalls.size(), 1) << "the old translation still holds the queue";

    // The late answer frees the queue but has no segment left to go to. "new" is then sent with an
    // empty context, as "old" belongs to the previous recording.
    translator->complete(0);
    ASSERT_TRUE(spinUntil([&] { return translator->translateCalls.size() == 2; }));
    EXPECT_EQ(translator->translateCalls[1].text, QStringLiteral("new"));
    EXPECT_EQ(translator->translateCalls[1].context, QStringList {});
    translator->complete(1);
    ASSERT_TRUE(spinUntil([&] { return at(0).english.has_value(); }));
    EXPECT_EQ(originals(), QStringList { "new" });
    EXPECT_EQ(at(0).english, QStringLiteral("en:new"));
}

TEST_F(AppModelTranscriptTest, FailedResaveShowsItsBanner)
{
    startAndWait();
    const TranscriptSegment s = segment("hello");
    transcriber->emitFinal(s);
    stopAndWait();
    exporter->failure = fakeError(VKText { "唯讀", "read-only", "読み取り専用" });
    model->editOriginal(s.id, QStringLiteral("hello again"));
    // Read with no wait after the edit: the export runs inside editOriginal(), before the new
    // translation arrives, and a failure sets the banner at once.
    EXPECT_EQ(model->errorMessage(), (VKText { "更新字幕檔時發生錯誤：唯讀", "Could not update the subtitle files: read-only", "字幕ファイルを更新できませんでした：読み取り専用" }));
}

TEST_F(AppModelTranscriptTest, CallbacksAfterTheModelIsGoneDoNothing)
{
    startAndWait();
    settle();
    // The engine and the transcriber outlive the model here and may still call the handlers it
    // installed, from their own threads, so those handlers must cope with a model that no longer
    // exists.
    model.reset();
    std::thread([&] {
        engine->emitLevels({ 1, 1 }, { 1, 1 });
        engine->emitCamerasChanged();
        transcriber->emitVolatile(QStringLiteral("late"));
        transcriber->emitFinal(segment("late"));
    }).join();
    // Runs whatever the late callbacks may have queued, so a task that still reached for the model
    // would show up before the test ends.
    settle();
    EXPECT_TRUE(translator->translateCalls.isEmpty());
}
