/*
 * Checks which folders and files a DesktopFileReveal request leads to, with and without a file
 * manager on the bus. In the fallback tests the callback's folders collect in the fixture's list;
 * in the bus test a fake service records the calls instead and that list must stay empty. Results
 * arrive through the event loop, so the tests spin it until something shows up before they
 * compare.
 */
#include "platform/desktop/DesktopFileReveal.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

// No file manager answers under this name, so every request falls back.
class FileRevealTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QStringList opened;
    // Declared after the list, so it is destroyed first and its callback, which holds this, cannot
    // outlive what it appends to.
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
    // Two files in one folder give a single opening, not one per file.
    EXPECT_EQ(opened, QStringList { temp.path() });
}

TEST_F(FileRevealTest, OnlyDirectoriesAreEverOpened)
{
    const QString movie = touch(QStringLiteral("Recording.mov"));
    reveal.openFolder(movie);
    reveal.openFolder(temp.filePath(QStringLiteral("missing")));
    reveal.revealFiles({});
    // The only valid request comes last: its arrival ends the wait, and an opening from the three
    // before it would show as an extra entry.
    reveal.openFolder(temp.path());
    ASSERT_TRUE(testing_support::spinUntil([&] { return !opened.isEmpty(); }, std::chrono::seconds(30)));
    // The wait stops at the first opening, so later ones get a moment to arrive.
    testing_support::drainEvents(20);
    EXPECT_EQ(opened, QStringList { temp.path() });
}

namespace {

// Answers every call to the file manager's object and keeps its method and paths.
class FakeFileManager final : public QDBusVirtualObject {
public:
    QList<std::pair<QString, QStringList>> calls;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // A call without arguments is recorded with an empty list, as value(0) then gives an
        // invalid QVariant.
        calls.append({ message.member(), message.arguments().value(0).toStringList() });
        connection.send(message.createReply());
        return true;
    }
};

QString uri(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

}

TEST_F(FileRevealTest, TheFileManagerIsAskedToShowOnlyDirectoriesAsFolders)
{
    testing_support::PrivateBus bus;
    QDBusConnection server = bus.connect(QStringLiteral("file-manager"));
    ASSERT_TRUE(server.isConnected());
    FakeFileManager manager;
    const QString service = QStringLiteral("org.orvane.test.FileManager");
    ASSERT_TRUE(server.registerService(service));
    ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
    DesktopFileReveal viaBus(
        service, [this](const QString& folder) { opened << folder; },
        bus.connect(QStringLiteral("recorder")));

    const QString movie = touch(QStringLiteral("Recording.mov"));
    // An output folder that a settings file set to a file, or to nothing that exists.
    viaBus.openFolder(movie);
    viaBus.openFolder(temp.filePath(QStringLiteral("missing")));
    viaBus.openFolder(temp.path());
    viaBus.revealFiles({ movie });
    ASSERT_TRUE(testing_support::spinUntil([&] { return manager.calls.size() >= 2; }, std::chrono::seconds(30)));
    testing_support::drainEvents(20);
    using Call = std::pair<QString, QStringList>;
    // The list compares order too: the folder first, then the file, with nothing recorded for the
    // two rejected paths.
    EXPECT_EQ(manager.calls, (QList<Call> { { QStringLiteral("ShowFolders"), { uri(temp.path()) } }, { QStringLiteral("ShowItems"), { uri(movie) } } }));
    EXPECT_TRUE(opened.isEmpty());
}
