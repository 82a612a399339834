#include "platform/desktop/DesktopFileReveal.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// No file manager answers under this name, so every request falls back.
class FileRevealTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QStringList opened;
    DesktopFileReveal reveal { QStringLiteral("org.orvane.test.NoFileManager"),
                               [this](const QString& folder) { opened << folder; } };

    QString touch(const QString& name)
    {
        QFile file(temp.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    }
};

TEST_F(FileRevealTest, RevealingFilesFallsBackToTheirFolder)
{
    const QString movie = touch(QStringLiteral("Recording.mov"));
    const QString srt = touch(QStringLiteral("Recording.en.srt"));
    reveal.revealFiles({ movie, srt });
    ASSERT_TRUE(testing_support::spinUntil([&] { return !opened.isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(opened, QStringList { temp.path() });
}

TEST_F(FileRevealTest, OnlyDirectoriesAreEverOpened)
{
    const QString movie = touch(QStringLiteral("Recording.mov"));
    reveal.openFolder(movie);
    reveal.openFolder(temp.filePath(QStringLiteral("missing")));
    reveal.revealFiles({});
    reveal.openFolder(temp.path());
    ASSERT_TRUE(testing_support::spinUntil([&] { return !opened.isEmpty(); }, std::chrono::seconds(30)));
    testing_support::drainEvents(20);
    EXPECT_EQ(opened, QStringList { temp.path() });
}
