/*
 * Exports small segment lists into a temporary folder and compares the resulting files with exact
 * expected bytes. The three SRT files must not depend on the interface language, while the labels
 * in the transcript do. That language is set through VKLanguages::save and not passed to the
 * exporter, so a test that compares label text has to save one before it exports. Other cases
 * cover sorting, text cleaning, odd time values, file naming and what is left on disk when a write
 * fails.
 */
#include "services/SRTSubtitleExporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Kept inside the unnamed namespace, where it hides the C library function of the same name that
// <cmath> may also declare globally.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A translation left out stays unset, which is a different input from one given as blank text such
// as "\t". The tests use both, and both must be treated as no translation.
TranscriptSegment segment(double start, double end, const char* original, std::optional<const char*> english = {},
                          std::optional<const char*> japanese = {})
{
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.start = start;
    s.end = end;
    s.original = QString::fromUtf8(original);
    if (english)
        s.english = QString::fromUtf8(*english);
    if (japanese)
        s.japanese = QString::fromUtf8(*japanese);
    return s;
}

// The marker text keeps a file that can't be opened apart from one that exists but is empty. The
// empty transcript test depends on that difference.
QByteArray contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Each test gets its own temporary folder, removed with the fixture, so files from one test can't
// satisfy another.
class ExportTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The time in the name contains dots, so the expected names only come out right if nothing but
    // the final ".mov" is replaced.
    QString video() const { return dir.filePath("Recording 2025-01-01 10.00.00.mov"); }
    QString file(const char* suffix) const { return dir.filePath(QStringLiteral("Recording 2025-01-01 10.00.00") + suffix); }

    QList<FilePath> exportSegments(const QList<TranscriptSegment>& segments)
    {
        return SRTSubtitleExporter().exportFiles(segments, video());
    }
};

// The second segment has no English text, so one export covers both the fallback in the English
// SRT file and the placeholder in the transcript.
const QList<TranscriptSegment> twoSegments {
    segment(0, 2.5, "Hello world.", "Hello world.", "こんにちは、世界。"),
    segment(3.2, 7.04, "How are you", {}, "お元気ですか"),
};

// Each cue is a number counted from 1, a time line with a comma before the milliseconds, the text
// and a blank line. The blank line follows the last cue too. This also serves as the expected
// English file, since the only missing English text falls back to the original.
const QByteArray originalFixture = "1\n"
                                   "00:00:00,000 --> 00:00:02,500\n"
                                   "Hello world.\n"
                                   "\n"
                                   "2\n"
                                   "00:00:03,200 --> 00:00:07,040\n"
                                   "How are you\n"
                                   "\n";

const QByteArray japaneseFixture = "1\n"
                                   "00:00:00,000 --> 00:00:02,500\n"
                                   "こんにちは、世界。\n"
                                   "\n"
                                   "2\n"
                                   "00:00:03,200 --> 00:00:07,040\n"
                                   "お元気ですか\n"
                                   "\n";

// Holds only the transcript, because the SRT files are compared with the same fixtures whatever
// the language is.
struct LanguageFixture {
    VKLanguage language;
    QByteArray transcript;
};

class ExportInEachLanguage : public ExportTest, public ::testing::WithParamInterface<LanguageFixture> { };

TEST_P(ExportInEachLanguage, WritesTheFourFilesByteForByte)
{
    VKLanguages::save(GetParam().language);
    const QList<FilePath> paths = exportSegments(twoSegments);

    // Fixes the order of the returned paths, which the indexes below rely on. As an ASSERT it also
    // stops the test before a shorter list could be indexed out of range.
    ASSERT_EQ(paths, (QList<FilePath> { file(".original.srt"), file(".en.srt"), file(".ja.srt"), file(".transcript.txt") }));
    EXPECT_EQ(contents(paths[0]), originalFixture);
    EXPECT_EQ(contents(paths[1]), originalFixture) << "a missing English text falls back to the original";
    EXPECT_EQ(contents(paths[2]), japaneseFixture);
    EXPECT_EQ(contents(paths[3]), GetParam().transcript);
}

// The transcript puts a dot before the milliseconds where SRT has a comma, and it has no cue
// numbers. A missing translation is shown as a placeholder in the chosen language and does not
// fall back to the original as in the SRT files. The Japanese and Chinese labels end in a
// full-width colon with no space after it.
INSTANTIATE_TEST_SUITE_P(
    Languages, ExportInEachLanguage,
    ::testing::Values(LanguageFixture { VKLanguage::english, "00:00:00.000 - 00:00:02.500\n"
                                                             "Original: Hello world.\n"
                                                             "English: Hello world.\n"
                                                             "Japanese: こんにちは、世界。\n"
                                                             "\n"
                                                             "00:00:03.200 - 00:00:07.040\n"
                                                             "Original: How are you\n"
                                                             "English: (No translation)\n"
                                                             "Japanese: お元気ですか\n"
                                                             "\n" },
                      LanguageFixture { VKLanguage::japanese, "00:00:00.000 - 00:00:02.500\n"
                                                              "原文：Hello world.\n"
                                                              "英語：Hello world.\n"
                                                              "日本語：こんにちは、世界。\n"
                                                              "\n"
                                                              "00:00:03.200 - 00:00:07.040\n"
                                                              "原文：How are you\n"
                                                              "英語：（翻訳なし）\n"
                                                              "日本語：お元気ですか\n"
                                                              "\n" },
                      LanguageFixture { VKLanguage::chinese, "00:00:00.000 - 00:00:02.500\n"
                                                             "原文：Hello world.\n"
                                                             "英文：Hello world.\n"
                                                             "日文：こんにちは、世界。\n"
                                                             "\n"
                                                             "00:00:03.200 - 00:00:07.040\n"
                                                             "原文：How are you\n"
                                                             "英文：（沒有翻譯）\n"
                                                             "日文：お元気ですか\n"
                                                             "\n" }));

TEST_F(ExportTest, EmptyTranscriptWritesFourEmptyFiles)
{
    // The only segment has nothing but whitespace as its original text, so it is dropped from all
    // four outputs, yet the files must still be created.
    const QList<FilePath> paths = exportSegments({ segment(1, 2, " \t\r\n ") });
    ASSERT_EQ(paths.size(), 4);
    for (const FilePath& path : paths)
        EXPECT_EQ(contents(path), QByteArray()) << path.toStdString();
}

TEST_F(ExportTest, SkipsBlankOriginalsAndSortsByStartKeepingInputOrderOnTies)
{
    // "first" and "second" both start at 1 s and differ only in their end, so their order shows
    // that the sort is stable. The blank segment at 0.5 s would sort first, but it is removed
    // before numbering, so the cues still count 1, 2, 3 without a gap.
    exportSegments({
        segment(5, 6, "later"),
        segment(1, 2, "first"),
        segment(0.5, 1, "  \n\t"),
        segment(1, 3, "second"),
    });
    EXPECT_EQ(contents(file(".original.srt")), "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n"
                                               "2\n00:00:01,000 --> 00:00:03,000\nsecond\n\n"
                                               "3\n00:00:05,000 --> 00:00:06,000\nlater\n\n");
}

TEST_F(ExportTest, NotANumberStartsStillGiveOneOrder)
{
    // Enough segments that std::sort leaves insertion sort; an inconsistent
    // comparison would then be undefined behaviour (caught by the sanitizers).
    QList<TranscriptSegment> segments;
    // Every third start is not a number, for i = 0, 3, 6 and so on up to 39. The others run
    // downwards from 39, so they arrive in reverse order and the sort has real work to do.
    for (int i = 0; i < 40; ++i)
        segments << segment(i % 3 == 0 ? nan : 40.0 - i, 50, QByteArray::number(i).constData());
    exportSegments(segments);
    // A cue takes four lines here: number, times, text and blank. Index 1 is therefore the first
    // cue's time line, index 2 its text and index 6 the second cue's text.
    const QList<QByteArray> cues = contents(file(".original.srt")).split('\n');
    ASSERT_GT(cues.size(), 10);
    // A start that is not a number is written as zero, while the valid end of 50 s is kept.
    EXPECT_EQ(cues[1], "00:00:00,000 --> 00:00:50,000");
    EXPECT_EQ(cues[2], "0") << "not-a-number starts come first, in input order";
    EXPECT_EQ(cues[6], "3");
}

TEST_F(ExportTest, CleansLinesAndJoinsTranslationsIntoOneTranscriptLine)
{
    VKLanguages::save(VKLanguage::english);
    // Lines are trimmed one by one and empty ones dropped, so "Two\r\n  lines \r" becomes
    // "Two\nlines" with no stray carriage return.
    exportSegments({ segment(0, 1, "Two\r\n  lines \r", "Hello\r\n  world ", "\t") });
    EXPECT_EQ(contents(file(".original.srt")), "1\n00:00:00,000 --> 00:00:01,000\nTwo\nlines\n\n");
    EXPECT_EQ(contents(file(".en.srt")), "1\n00:00:00,000 --> 00:00:01,000\nHello\nworld\n\n");
    EXPECT_EQ(contents(file(".ja.srt")), "1\n00:00:00,000 --> 00:00:01,000\nTwo\nlines\n\n")
        << "a blank translation falls back to the original";
    // The transcript keeps the line break of the original but joins the lines of a translation
    // with a space. The blank Japanese text gives the placeholder here, although the SRT file
    // above shows the original in its place.
    EXPECT_EQ(contents(file(".transcript.txt")), "00:00:00.000 - 00:00:01.000\n"
                                                 "Original: Two\nlines\n"
                                                 "English: Hello world\n"
                                                 "Japanese: (No translation)\n\n");
}

TEST_F(ExportTest, ChangingTheLanguageChangesOnlyTheTranscript)
{
    VKLanguages::save(VKLanguage::english);
    exportSegments(twoSegments);
    const QByteArray english = contents(file(".transcript.txt"));
    // Read into memory now, because the second export writes to the same paths.
    const QByteArray srts[] = { contents(file(".original.srt")), contents(file(".en.srt")), contents(file(".ja.srt")) };

    VKLanguages::save(VKLanguage::japanese);
    exportSegments(twoSegments);
    EXPECT_NE(contents(file(".transcript.txt")), english);
    EXPECT_EQ(contents(file(".original.srt")), srts[0]);
    EXPECT_EQ(contents(file(".en.srt")), srts[1]);
    EXPECT_EQ(contents(file(".ja.srt")), srts[2]);
}

// Files are written in the order original, English, Japanese, transcript. An error ends the export
// at that point: finished files are not rolled back and later ones are not attempted.
TEST_F(ExportTest, FailedThirdWriteKeepsTheFirstTwoAndLeavesTheRestUntouched)
{
    // An old transcript is put in place so that a write to the fourth file would be noticed. It is
    // closed before the export so that its bytes are on disk.
    QFile old(file(".transcript.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old transcript");
    old.close();
    // Root ignores permissions, so a folder in the file's place makes the write fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QFileInfo(file(".ja.srt")).fileName()));

    EXPECT_THROW(exportSegments(twoSegments), FileWriteError);
    EXPECT_EQ(contents(file(".original.srt")), originalFixture);
    EXPECT_EQ(contents(file(".en.srt")), originalFixture);
    EXPECT_TRUE(QFileInfo(file(".ja.srt")).isDir());
    EXPECT_EQ(contents(file(".transcript.txt")), "old transcript");
}

TEST_F(ExportTest, MissingFolderThrowsWithThePath)
{
    const QString missing = dir.filePath("gone/movie.mov");
    try {
        SRTSubtitleExporter().exportFiles(twoSegments, missing);
        // Reached only if nothing was thrown. An exception of another type would pass the catch
        // below and be reported by GoogleTest as a failure.
        FAIL() << "expected a write error";
    } catch (const FileWriteError& error) {
        // The message has to name the first file of the export, since that is the first write to
        // meet the missing folder.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(dir.filePath("gone/movie.original.srt")));
    }
}

// Only the part after the last dot is replaced, so "a.b.mov" gives "a.b", and a name without an
// extension is used whole. An empty segment list is enough, as the paths are returned regardless.
TEST(ExportBaseName, OnlyTheLastExtensionGoes)
{
    QTemporaryDir dir;
    const QList<FilePath> paths = SRTSubtitleExporter().exportFiles({}, dir.filePath("a.b.mov"));
    EXPECT_EQ(paths[0], dir.filePath("a.b.original.srt"));
    const QList<FilePath> bare = SRTSubtitleExporter().exportFiles({}, dir.filePath("movie"));
    EXPECT_EQ(bare[3], dir.filePath("movie.transcript.txt"));
}

// One pair of raw times with the time line expected in the SRT file and the one expected in the
// transcript.
struct TimeCase {
    double start;
    double end;
    const char* srtLine;
    const char* transcriptLine;
};

class ExportTimes : public ExportTest, public ::testing::WithParamInterface<TimeCase> { };

TEST_P(ExportTimes, CleansAndFormatsTimes)
{
    exportSegments({ segment(GetParam().start, GetParam().end, "x") });
    // The times are the second line of the SRT file but the first line of the transcript. value()
    // gives an empty array when the line doesn't exist, so a short file fails the comparison
    // without an out-of-range access.
    EXPECT_EQ(contents(file(".original.srt")).split('\n').value(1), QByteArray(GetParam().srtLine));
    EXPECT_EQ(contents(file(".transcript.txt")).split('\n').value(0), QByteArray(GetParam().transcriptLine));
}

// A negative or non-finite start becomes 0. An end that is not finite, or not after the cleaned
// start, becomes the start plus one second: -0.4 to -0.2 turns into 0 to 1, and 4 to 4 into 4 to
// 5. Rounding is done on the whole time before it is split up, so 59.9996 s carries over to
// 00:01:00 and never shows 60 seconds. Hours are padded to two digits but may grow, as 360000 s
// gives 100.
INSTANTIATE_TEST_SUITE_P(
    Table, ExportTimes,
    ::testing::Values(TimeCase { -0.4, -0.2, "00:00:00,000 --> 00:00:01,000", "00:00:00.000 - 00:00:01.000" },
                      TimeCase { 5, inf, "00:00:05,000 --> 00:00:06,000", "00:00:05.000 - 00:00:06.000" },
                      TimeCase { 5, nan, "00:00:05,000 --> 00:00:06,000", "00:00:05.000 - 00:00:06.000" },
                      TimeCase { nan, 2, "00:00:00,000 --> 00:00:02,000", "00:00:00.000 - 00:00:02.000" },
                      TimeCase { -inf, 0, "00:00:00,000 --> 00:00:01,000", "00:00:00.000 - 00:00:01.000" },
                      TimeCase { 4, 4, "00:00:04,000 --> 00:00:05,000", "00:00:04.000 - 00:00:05.000" },
                      TimeCase { 59.9996, 61, "00:01:00,000 --> 00:01:01,000", "00:01:00.000 - 00:01:01.000" },
                      TimeCase { 3725.4567, 3726.0005, "01:02:05,457 --> 01:02:06,001", "01:02:05.457 - 01:02:06.001" },
                      TimeCase { 360000, 360000.5, "100:00:00,000 --> 100:00:00,500", "100:00:00.000 - 100:00:00.500" }));

TEST(Timestamp, HugeTimesArePinnedInsteadOfOverflowing)
{
    // The largest signed 64-bit count of milliseconds, 9223372036854775807, written as hours,
    // minutes, seconds and milliseconds. Converting a larger double to that integer type would be
    // undefined, so the value has to be limited first.
    const QString pinned = QStringLiteral("2562047788015:12:55,807");
    EXPECT_EQ(SRTSubtitleExporter::timestamp(1e300, u','), pinned);
    EXPECT_EQ(SRTSubtitleExporter::timestamp(inf, u','), pinned);
    EXPECT_EQ(SRTSubtitleExporter::timestamp(nan, u','), QStringLiteral("00:00:00,000"));
    // Half a millisecond rounds up to one. The separator is the caller's choice, which is how both
    // file formats can share this function.
    EXPECT_EQ(SRTSubtitleExporter::timestamp(0.0005, u'.'), QStringLiteral("00:00:00.001"));
}

}
