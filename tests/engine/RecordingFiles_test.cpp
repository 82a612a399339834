/*
 * Checks how a recording's folder and files get their names and sizes, and which leftovers may be
 * deleted. The folder and cleanup tests work on real files in a temporary directory, while camera
 * names and pixel lengths are compared against tables. The cleanup test first builds one tree
 * holding all its cases, locks one of the copies and then calls the removal a single time. What it
 * checks is as much what stays as what goes.
 */
#include "engine/CaptureError.h"
#include "engine/RecordingFiles.h"
#include "platform/ffmpeg/FFmpegMovieWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TEST(RecordingFiles, FolderTakesTheFirstFreeNameAndCreatesItsParents)
{
    QTemporaryDir dir;
    const QString base = QStringLiteral("Recording 2025-03-01 14.05.09");
    // Neither "new" nor "deeper" exists yet, so the first call has to make both.
    const QString parent = dir.filePath("new/deeper");
    EXPECT_EQ(RecordingFiles::createUniqueFolder(parent, base), parent + "/" + base);
    // A folder and a plain file both count as taken.
    QFile file(parent + "/" + base + " 2");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The bare name and " 2" are taken by now, so the count goes on to 3. The call after this
    // finds 3 taken as well and gives 4.
    EXPECT_EQ(RecordingFiles::createUniqueFolder(parent, base), parent + "/" + base + " 3");
    EXPECT_TRUE(QFileInfo(parent + "/" + base + " 3").isDir());
    EXPECT_EQ(RecordingFiles::createUniqueFolder(parent, base), parent + "/" + base + " 4");
}

TEST(RecordingFiles, FolderThatCannotBeMadeIsAWriterFailure)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        // A folder cannot be made below a plain file, whoever runs the test, so this does not
        // depend on permissions.
        RecordingFiles::createUniqueFolder(dir.filePath("plain/inside"), QStringLiteral("X"));
        FAIL() << "no error";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::writerFailed);
        // Only the beginning is compared, in each language: the general text for a failed writer,
        // followed by the reason. What comes after the last colon is left open.
        EXPECT_TRUE(error.text().en.startsWith(QStringLiteral("Could not write the video file: Could not create the folder: ")))
            << error.text().en.toStdString();
        EXPECT_TRUE(error.text().zh.startsWith(QStringLiteral("影片檔寫入失敗：無法建立資料夾：")));
        EXPECT_TRUE(error.text().ja.startsWith(QStringLiteral("ビデオファイルの書き込みに失敗しました：フォルダを作成できませんでした：")));
    }
}

TEST(RecordingFiles, CameraNamesAreCleanedForFileNames)
{
    // Each unusable character becomes one space, and runs are not merged: "Cam/1: Desk" keeps two
    // spaces before "Desk". Spaces at the ends are cut off, so "///" ends up empty and falls back
    // to "Camera". The zero width space and the control character count as unusable, other scripts
    // do not.
    const std::pair<QString, QString> cases[] = {
        { "Cam/1: Desk", "Cam 1  Desk" },
        { "///", "Camera" },
        { "", "Camera" },
        { " \tHD Webcam \t", "HD Webcam" },
        { "a\\b?c%d*e|f\"g<h>i", "a b c d e f g h i" },
        { QString::fromUtf8("Cam\u200Bera\x01"), "Cam era" },
        { QString::fromUtf8("カメラ 1"), QString::fromUtf8("カメラ 1") },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(RecordingFiles::cameraFileComponent(name), expected) << name.toStdString();
}

TEST(RecordingFiles, PixelLengthsAreRoundedEvenAndAtLeastTwo)
{
    struct Case {
        double points, scale;
        int pixels;
    };
    // The expected values fit rounding to a whole pixel first and then going down to an even one.
    // 1919.5 becomes 1920, where cutting off the fraction first would end at 1918; 1081 goes down
    // to 1080, and 100.3 at scale 2 goes from 200.6 over 201 to 200. Lengths of 0 and 1 are raised
    // to 2.
    const Case cases[] = {
        { 1512, 2, 3024 },
        { 982, 2, 1964 },
        { 100.3, 2, 200 },
        { 50.2, 2, 100 },
        { 1, 1, 2 },
        { 0, 1, 2 },
        { 2.5, 1, 2 },
        { 1919.5, 1, 1920 },
        { 1081, 1, 1080 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingFiles::pixelLength(c.points, c.scale), c.pixels) << c.points << " x" << c.scale;
}

// Only the copies that a killed finish left beside a recording's own movies go;
// files that merely look like them, wherever they are, stay.
TEST(RecordingFiles, OnlyTheCopiesBesideARecordingsMoviesAreRemoved)
{
    QTemporaryDir dir;
    const QDir out(dir.filePath("out"));
    const QString r = QStringLiteral("Recording 2025-03-01 14.05.09");
    const QString r2 = r + QStringLiteral(" 2");
    const QString r3 = r + QStringLiteral(" 3");
    const QStringList recording { r + "/" + r + ".mov", r + "/" + r + " mic.wav", r + "/" + r + " system.wav" };
    // Each row names the files that lie in a folder, the leftover copy beside them and whether
    // that copy may go. The locked row is picked out by its index, 3, further down, so rows must
    // not be put in before it.
    const struct {
        const char* what;
        QStringList files;
        QString copy;
        bool removed;
    } cases[] = {
        { "the screen movie's", recording, r + "/." + r + ".mov.finishing", true },
        { "a camera movie's", { r + "/" + r + " cam2 Desk Cam.mov" }, r + "/." + r + " cam2 Desk Cam.mov.finishing", true },
        { "without a microphone", { r2 + "/" + r2 + ".mov", r2 + "/" + r2 + " system.wav" }, r2 + "/." + r2 + ".mov.finishing", true },
        { "locked: a finish is making it", { r3 + "/" + r3 + ".mov", r3 + "/" + r3 + " system.wav" }, r3 + "/." + r3 + ".mov.finishing", false },
        { "beside a subtitle file", { r + "/" + r + ".original.srt" }, r + "/." + r + ".original.srt.finishing", false },
        { "beside a movie not named after the folder", { r + "/other.mov" }, r + "/.other.mov.finishing", false },
        { "beside a text file", { "notes.txt" }, ".notes.txt.finishing", false },
        { "beside a document in a folder", { "Documents/thesis.odt" }, "Documents/.thesis.odt.finishing", false },
        { "in a folder without the audio files", { "x/x.mov" }, "x/.x.mov.finishing", false },
        { "in the output folder itself", { r + ".mov", r + " system.wav" }, "." + r + ".mov.finishing", false },
        { "in a recording folder further down", { "Archive/" + recording[0], "Archive/" + recording[2] }, "Archive/" + r + "/." + r + ".mov.finishing", false },
    };
    const auto make = [&](const QString& path) {
        ASSERT_TRUE(out.mkpath(QFileInfo(path).path()));
        QFile file(out.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
    };
    // All rows share one tree before anything is removed, so a rule that reaches too far shows up
    // as a missing file in a neighbouring row.
    for (const auto& c : cases) {
        for (const QString& file : c.files)
            make(file);
        make(c.copy);
    }
    // A flock belongs to the open file description. This separate open therefore stands in for
    // another process that is still finishing the movie, and it must stay open until the removal
    // has returned.
    const int locked = ::open(QFile::encodeName(out.filePath(cases[3].copy)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);
    const int removed = RecordingFiles::removeAbandonedMovieFiles(out.path(), FFmpegMovieWriter::removeAbandonedFiles);
    ::close(locked);

    // The three rows marked true; the locked copy and the lookalikes are not counted.
    EXPECT_EQ(removed, 3);
    for (const auto& c : cases) {
        EXPECT_EQ(QFileInfo::exists(out.filePath(c.copy)), !c.removed) << c.what;
        for (const QString& file : c.files)
            EXPECT_TRUE(QFileInfo::exists(out.filePath(file))) << c.what << ": " << file.toStdString();
    }
}
