/*
 * Tests how the claude executable is found and which environment its process gets. The functions
 * take a ClaudeSystem value with home, user name, environment and installer folders, so the tests
 * fill one from a temporary folder tree and change it between calls. The path of the executable
 * then decides how the child's PATH begins. Only the last test reads the real account.
 */
#include "services/ClaudeDiscovery.h"
#include "services/ClaudeFakeWorld.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ClaudeDiscoveryTest : public ::testing::Test {
protected:
    // The environment starts empty, not as a copy of the real one, and there are no installer
    // folders, so a claude installed on the machine does not get into the lookup tests.
    ClaudeDiscoveryTest()
    {
        system.home = dir.path() + QStringLiteral("/home");
        system.userName = QStringLiteral("tester");
        system.environment = QProcessEnvironment();
        system.installerFolders = {};
        QDir().mkpath(system.home);
    }

    QString at(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }

    // The permissions are set last, as they may leave out writing. A failed ASSERT returns from
    // this helper only; the failure is recorded and the calling test goes on.
    void makeFile(const QString& relative, QFileDevice::Permissions permissions) const
    {
        const QString file = at(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        ASSERT_TRUE(f.setPermissions(permissions));
    }
    void makeExecutable(const QString& relative) const
    {
        makeFile(relative, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QStringList homeFolders(std::initializer_list<const char*> names) const
    {
        QStringList folders;
        for (const char* name : names)
            folders << system.home + QString::fromLatin1(name);
        return folders;
    }

    QTemporaryDir dir;
    ClaudeSystem system;
};

TEST_F(ClaudeDiscoveryTest, SearchFoldersKeepPathOrderWithoutEmptyRelativeOrRepeatedEntries)
{
    system.installerFolders = { QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin") };
    // The expected order is PATH entries, two home folders, installer folders, then the package
    // managers' folders in the home.
    const QStringList tail = QStringList { QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin") }
        + homeFolders({ "/.npm-global/bin", "/.volta/bin", "/.bun/bin", "/Library/pnpm" });
    const QStringList homes = homeFolders({ "/.claude/local", "/.local/bin" });
    struct Case {
        std::optional<QString> path;
        QStringList head;
        QStringList rest;
    };
    // An entry in PATH keeps its place there and is left out further on, which is why the second
    // case expects tail without its first folder. Repeats are found by comparing text: /usr/bin/
    // and /usr/bin both stay, while the second /usr/bin of the first case goes.
    const Case cases[] = {
        { QStringLiteral("/usr/bin::/usr/bin:"), { QStringLiteral("/usr/bin") }, homes + tail },
        { QStringLiteral("/opt/homebrew/bin:/usr/bin"), { QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/bin") }, homes + tail.mid(1) },
        // Relative entries would tie the choice of executable to the current folder.
        { QStringLiteral(".:bin:/usr/bin/:/usr/bin"), { QStringLiteral("/usr/bin/"), QStringLiteral("/usr/bin") }, homes + tail },
        { std::nullopt, {}, homes + tail },
    };
    for (const Case& c : cases) {
        system.environment = QProcessEnvironment();
        if (c.path)
            system.environment.insert(QStringLiteral("PATH"), *c.path);
        EXPECT_EQ(claudeSearchDirectories(system), c.head + c.rest) << c.path.value_or(QStringLiteral("(unset)")).toStdString();
    }
}

// Versions are ordered by number with a leading v ignored; sorted as plain text from the highest
// down, 9.1.0 would come before 20.2.0, and 20.2.0 before 20.11.1. The paths keep the v.
TEST_F(ClaudeDiscoveryTest, NodeVersionsAreSearchedNewestFirst)
{
    for (const char* version : { "9.1.0", "v20.11.1", "18.0.0", "20.2.0" })
        QDir().mkpath(system.home + QStringLiteral("/.nvm/versions/node/") + QString::fromLatin1(version));
    const QString root = system.home + QStringLiteral("/.nvm/versions/node/");
    const QStringList found = claudeSearchDirectories(system);
    const QStringList expected { root + QStringLiteral("v20.11.1/bin"), root + QStringLiteral("20.2.0/bin"),
                                 root + QStringLiteral("18.0.0/bin"), root + QStringLiteral("9.1.0/bin") };
    // With no PATH, two home folders fill places 0 and 1 and the four versions 2 to 5, so the next
    // folder follows at 6.
    EXPECT_EQ(found.mid(2, 4), expected);
    EXPECT_EQ(found.value(6), system.home + QStringLiteral("/.npm-global/bin"));
}

// Leading zeros do not count, so a007 equals a7. Where one text is the beginning of the other, the
// shorter is less.
TEST(ClaudeNumericCompare, ComparesDigitRunsByValue)
{
    EXPECT_GT(compareNumerically(QStringLiteral("20.11.1"), QStringLiteral("9.1.0")), 0);
    EXPECT_GT(compareNumerically(QStringLiteral("20.11.1"), QStringLiteral("20.2.0")), 0);
    EXPECT_LT(compareNumerically(QStringLiteral("v9"), QStringLiteral("v10")), 0);
    EXPECT_EQ(compareNumerically(QStringLiteral("a007"), QStringLiteral("a7")), 0);
    EXPECT_LT(compareNumerically(QStringLiteral("1.2"), QStringLiteral("1.2.0")), 0);
    EXPECT_LT(compareNumerically(QStringLiteral("abc"), QStringLiteral("abd")), 0);
}

TEST_F(ClaudeDiscoveryTest, LookupSkipsWhatCannotBeExecuted)
{
    system.environment.insert(QStringLiteral("PATH"), at(QStringLiteral("a")) + QLatin1Char(':') + at(QStringLiteral("b")) + QLatin1Char(':') + at(QStringLiteral("c")));
    EXPECT_EQ(locateClaudeExecutable(system), QString());

    // The first two hits can't be run: a plain file without the execute bit, and a folder named
    // claude. A folder usually has execute bits, so checking the bits alone would not rule it out.
    makeFile(QStringLiteral("a/claude"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDir().mkpath(at(QStringLiteral("b/claude")));
    EXPECT_EQ(locateClaudeExecutable(system), QString());

    makeExecutable(QStringLiteral("c/claude"));
    EXPECT_EQ(locateClaudeExecutable(system), at(QStringLiteral("c/claude")));

    // PATH comes before the home folders, so this copy is used only once the one in c is gone.
    makeExecutable(QStringLiteral("home/.local/bin/claude"));
    EXPECT_EQ(locateClaudeExecutable(system), at(QStringLiteral("c/claude")));
    QFile::remove(at(QStringLiteral("c/claude")));
    EXPECT_EQ(locateClaudeExecutable(system), system.home + QStringLiteral("/.local/bin/claude"));
}

// The folder of the link comes first, then the folder the link resolves to; the second link lies
// beside its target, so that folder is listed once. The relative entry in PATH is dropped, and
// /extra goes behind the fixed folders.
TEST_F(ClaudeDiscoveryTest, ChildPathStartsWithTheLinkFolderThenTheTargetFolder)
{
    makeExecutable(QStringLiteral("real/claude"));
    QDir().mkpath(at(QStringLiteral("links")));
    ASSERT_TRUE(QFile::link(at(QStringLiteral("real/claude")), at(QStringLiteral("links/claude"))));
    ASSERT_TRUE(QFile::link(at(QStringLiteral("real/claude")), at(QStringLiteral("real/claude-link"))));
    system.environment.insert(QStringLiteral("PATH"), QStringLiteral(".:/extra"));

    const QStringList linked = claudeEnvironment(at(QStringLiteral("links/claude")), system)
                                   .value(QStringLiteral("PATH"))
                                   .split(QLatin1Char(':'));
    const QStringList fixed { QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"),
                              QStringLiteral("/bin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") };
    EXPECT_EQ(linked, QStringList({ at(QStringLiteral("links")), at(QStringLiteral("real")) }) + fixed + QStringList { QStringLiteral("/extra") });

    const QStringList sameFolder = claudeEnvironment(at(QStringLiteral("real/claude-link")), system)
                                       .value(QStringLiteral("PATH"))
                                       .split(QLatin1Char(':'));
    EXPECT_EQ(sameFolder.value(0), at(QStringLiteral("real")));
    EXPECT_EQ(sameFolder.count(at(QStringLiteral("real"))), 1);
}

// n0 holds a node without the execute bit and is passed over, so n1 is the first usable one and is
// put ahead of the fixed folders; n2 is not. Once a node lies beside claude, its folder already
// comes first and none is put in between.
TEST_F(ClaudeDiscoveryTest, ChildPathReachesTheFirstNodeOnlyWhenNoneIsBesideClaude)
{
    makeExecutable(QStringLiteral("tool/claude"));
    makeExecutable(QStringLiteral("n1/node"));
    makeExecutable(QStringLiteral("n2/node"));
    makeFile(QStringLiteral("n0/node"), QFileDevice::ReadOwner);
    system.environment.insert(QStringLiteral("PATH"), at(QStringLiteral("n0")) + QLatin1Char(':') + at(QStringLiteral("n1")) + QLatin1Char(':') + at(QStringLiteral("n2")));
    QStringList path = claudeEnvironment(at(QStringLiteral("tool/claude")), system).value(QStringLiteral("PATH")).split(QLatin1Char(':'));
    EXPECT_EQ(path.mid(0, 3), QStringList({ at(QStringLiteral("tool")), at(QStringLiteral("n1")), QStringLiteral("/opt/homebrew/bin") }));

    makeExecutable(QStringLiteral("tool/node"));
    path = claudeEnvironment(at(QStringLiteral("tool/claude")), system).value(QStringLiteral("PATH")).split(QLatin1Char(':'));
    EXPECT_EQ(path.mid(0, 2), QStringList({ at(QStringLiteral("tool")), QStringLiteral("/opt/homebrew/bin") }));
}

// Three variables are removed, while KEEP_ME passes through. HOME, USER and LOGNAME are filled
// from the ClaudeSystem only where they are absent.
TEST_F(ClaudeDiscoveryTest, ChildEnvironmentDropsTheKeysAndFillsOnlyMissingIdentity)
{
    makeExecutable(QStringLiteral("tool/claude"));
    system.environment.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sk-secret"));
    system.environment.insert(QStringLiteral("CLAUDECODE"), QStringLiteral("1"));
    system.environment.insert(QStringLiteral("CLAUDE_CODE_ENTRYPOINT"), QStringLiteral("cli"));
    system.environment.insert(QStringLiteral("KEEP_ME"), QStringLiteral("yes"));

    QProcessEnvironment child = claudeEnvironment(at(QStringLiteral("tool/claude")), system);
    for (const char* removed : { "ANTHROPIC_API_KEY", "CLAUDECODE", "CLAUDE_CODE_ENTRYPOINT" })
        EXPECT_FALSE(child.contains(QString::fromLatin1(removed))) << removed;
    EXPECT_EQ(child.value(QStringLiteral("KEEP_ME")), QStringLiteral("yes"));
    EXPECT_EQ(child.value(QStringLiteral("HOME")), system.home);
    EXPECT_EQ(child.value(QStringLiteral("USER")), QStringLiteral("tester"));
    EXPECT_EQ(child.value(QStringLiteral("LOGNAME")), QStringLiteral("tester"));
    EXPECT_TRUE(child.value(QStringLiteral("PATH")).startsWith(at(QStringLiteral("tool")) + QLatin1Char(':')));

    system.environment.insert(QStringLiteral("HOME"), QStringLiteral("/elsewhere"));
    // Set but empty is not the same as absent: USER stays empty instead of becoming tester.
    system.environment.insert(QStringLiteral("USER"), QString());
    system.environment.insert(QStringLiteral("LOGNAME"), QStringLiteral("someone"));
    child = claudeEnvironment(at(QStringLiteral("tool/claude")), system);
    EXPECT_EQ(child.value(QStringLiteral("HOME")), QStringLiteral("/elsewhere"));
    EXPECT_TRUE(child.contains(QStringLiteral("USER")));
    EXPECT_EQ(child.value(QStringLiteral("USER")), QString());
    EXPECT_EQ(child.value(QStringLiteral("LOGNAME")), QStringLiteral("someone"));
}

TEST(ClaudeSystemCurrent, ReadsHomeAndLoginName)
{
    // Reads the account the tests run under, so only the form of home and name is checked. A home
    // may end in a slash only if it is the root folder itself.
    const ClaudeSystem system = ClaudeSystem::current();
    EXPECT_FALSE(system.home.isEmpty());
    EXPECT_FALSE(system.home.endsWith(QLatin1Char('/')) && system.home.size() > 1);
    EXPECT_FALSE(system.userName.isEmpty());
    EXPECT_EQ(system.installerFolders, QStringList({ QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin") }));
}

}
