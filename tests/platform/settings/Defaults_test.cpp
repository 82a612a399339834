/*
 * Checks that a JSON settings store brings back what was written, and that content it cannot use
 * is moved aside, not overwritten. The tests work in a temporary directory and mostly open a
 * second JsonFileDefaults on the same path, so that values are read from the file and not from the
 * memory of the store that wrote them. Two of them also look at what surrounds the store: its log
 * lines and its behaviour with several writing threads.
 */
#include "platform/settings/JsonFileDefaults.h"
#include "platform/logging/LogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

TEST(JsonFileDefaults, KeepsValueTypesAcrossAReload)
{
    QTemporaryDir dir;
    // The directory sub does not exist yet, so the store has to create it when it writes.
    const QString path = dir.filePath("sub/defaults.json");
    {
        JsonFileDefaults store(path);
        store.setValue("bool", true);
        store.setValue("number", 0.25);
        store.setValue("numeric string", QStringLiteral("0.25"));
        store.setValue("array", QJsonArray { 1, "two" });
        store.setValue("object", QJsonObject { { "k", 3 } });
        store.setValue("gone", 1);
        store.remove("gone");
    }
    JsonFileDefaults reloaded(path);
    EXPECT_EQ(reloaded.boolean("bool"), true);
    EXPECT_EQ(reloaded.number("number"), 0.25);
    // Text that looks like a number stays text: number() gives nothing for it, while string()
    // returns it unchanged.
    EXPECT_EQ(reloaded.number("numeric string"), std::nullopt);
    EXPECT_EQ(reloaded.string("numeric string"), QStringLiteral("0.25"));
    EXPECT_EQ(reloaded.value("array"), (QJsonArray { 1, "two" }));
    EXPECT_EQ(reloaded.value("object").toObject().value("k").toInt(), 3);
    EXPECT_FALSE(reloaded.contains("gone"));
    EXPECT_TRUE(reloaded.movedAsidePath().isEmpty());
}

TEST(JsonFileDefaults, MissingFileIsAnEmptyStore)
{
    QTemporaryDir dir;
    JsonFileDefaults store(dir.filePath("none.json"));
    EXPECT_TRUE(store.snapshot().isEmpty());
    // Opening and reading a store must not create its file.
    EXPECT_FALSE(QFile::exists(dir.filePath("none.json")));
}

TEST(JsonFileDefaults, CorruptFileIsMovedAsideAndKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    // One is cut off in the middle, the other is valid JSON but an array, not an object. Both
    // count as corrupt.
    for (const QByteArray& bad : { QByteArray("{\"a\": tru"), QByteArray("[1, 2]") }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bad);
        file.close();

        JsonFileDefaults store(path);
        EXPECT_TRUE(store.snapshot().isEmpty());
        ASSERT_FALSE(store.movedAsidePath().isEmpty());
        QFile aside(store.movedAsidePath());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bad);
        // The file was moved and not copied, which leaves the path free for the next write.
        EXPECT_FALSE(QFile::exists(path));

        store.setValue("fresh", 1);
        // The first store is still open here, so the value must have reached the file by the time
        // setValue returned.
        EXPECT_EQ(JsonFileDefaults(path).number("fresh"), 1.0);
        // Clears the path so that the second bad content starts from the same state.
        QFile::remove(path);
    }
}

TEST(JsonFileDefaults, TheLogNamesWhereACorruptFileWentByItsNameOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config/defaults.json");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("config")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"Velkor.outputDir\": ");
    file.close();

    const QString logPath = dir.filePath("state/orvane.log");
    QString movedAside;
    {
        // The store is not handed the log, so the log has to exist before the store loads and
        // reports the move.
        LogFile log(logPath);
        movedAside = JsonFileDefaults(path).movedAsidePath();
        // The file is read back below, so pending lines must be written first.
        log.flush();
    }
    QFile logged(logPath);
    ASSERT_TRUE(logged.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(logged.readAll());
    ASSERT_FALSE(movedAside.isEmpty());
    EXPECT_TRUE(text.contains(QFileInfo(movedAside).fileName())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" orvane.platform.settings "))) << text.toStdString();
    // The directory part of a path can tell something about the user, so the log must hold the
    // file name without it.
    EXPECT_FALSE(text.contains(dir.path())) << text.toStdString();
}

TEST(JsonFileDefaults, AFileThatCannotBeReadIsMovedAsideNotWrittenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    // Something there that no one, not even root, can read as a file.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/kept")));

    JsonFileDefaults store(path);
    EXPECT_TRUE(store.snapshot().isEmpty());
    ASSERT_FALSE(store.movedAsidePath().isEmpty());
    // The entry inside came along, so the directory was moved as a whole.
    EXPECT_TRUE(QFileInfo::exists(store.movedAsidePath() + QStringLiteral("/kept")));

    store.setValue("fresh", 1);
    EXPECT_EQ(JsonFileDefaults(path).number("fresh"), 1.0);
}

TEST(JsonFileDefaults, ConcurrentWritersLeaveAConsistentFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    {
        JsonFileDefaults store(path);
        std::vector<std::thread> writers;
        // The threads share one store but write a key each, in rising order. Whatever the
        // interleaving, the last value of each key is 49; a smaller or missing one would mean that
        // one thread's write undid another's.
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&store, t] {
                for (int i = 0; i < 50; ++i)
                    store.setValue(QStringLiteral("k%1").arg(t), i);
            });
        for (auto& w : writers)
            w.join();
    }
    JsonFileDefaults reloaded(path);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reloaded.number(QStringLiteral("k%1").arg(t)), 49.0);
    // Atomic replace leaves no temporary files behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "defaults.json" });
}
