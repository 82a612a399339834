#include "engine/CaptureError.h"
#include "engine/RecordingFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(RecordingFiles, FolderTakesTheFirstFreeNameAndCreatesItsParents)
{
    QTemporaryDir dir;
    const QString base = QStringLiteral("Recording 2025-03-01 14.05.09");
    const QString parent = dir.filePath("new/deeper");
    EXPECT_EQ(RecordingFiles::createUniqueFolder(parent, base), parent + "/" + base);
    // A folder and a plain file both count as taken.
    QFile file(parent + "/" + base + " 2");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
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
        RecordingFiles::createUniqueFolder(dir.filePath("plain/inside"), QStringLiteral("X"));
        FAIL() << "no error";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::writerFailed);
        EXPECT_TRUE(error.text().en.startsWith(QStringLiteral("Could not write the video file: Could not create the folder: ")))
            << error.text().en.toStdString();
        EXPECT_TRUE(error.text().zh.startsWith(QStringLiteral("影片檔寫入失敗：無法建立資料夾：")));
        EXPECT_TRUE(error.text().ja.startsWith(QStringLiteral("ビデオファイルの書き込みに失敗しました：フォルダを作成できませんでした：")));
    }
}

TEST(RecordingFiles, CameraNamesAreCleanedForFileNames)
{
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
