/*
 * Finds the claude executable and prepares the environment it is run with. ClaudeSystem::current()
 * gathers the environment, home folder and user name, and the other functions take these as a
 * parameter. claudeSearchDirectories() turns them into an ordered folder list, used both to locate
 * the executable and to find a node for it. Order is priority throughout: the first folder with a
 * match wins.
 */
#include "services/ClaudeDiscovery.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The root folder already ends in a slash, so "/" and "claude" give "/claude", not "//claude".
QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Only absolute entries: a relative one would make the chosen executable
// depend on the app's current folder.
QStringList pathEntries(const QProcessEnvironment& environment)
{
    QStringList entries;
    if (!environment.contains(QStringLiteral("PATH")))
        return entries;
    // Empty entries fail the slash test as well: "/usr/bin::tools" leaves only "/usr/bin".
    for (const QString& entry : environment.value(QStringLiteral("PATH")).split(QLatin1Char(':')))
        if (entry.startsWith(QLatin1Char('/')))
            entries << entry;
    return entries;
}

// Keeps the first of equal folders, so a folder retains its highest priority.
QStringList withoutRepeats(const QStringList& folders)
{
    QStringList kept;
    for (const QString& folder : folders)
        if (!folder.isEmpty() && !kept.contains(folder))
            kept << folder;
    return kept;
}

// Highest version first: v20.1.0 comes before v9.0.0, which plain text order would reverse.
// Entries that are not folders may be listed too; they drop out later, when no executable is found
// under them.
QStringList nodeVersionBinFolders(const QString& home)
{
    const QString root = home + QStringLiteral("/.nvm/versions/node");
    QDir dir(root);
    if (!dir.exists())
        return {};
    QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return compareNumerically(a, b) > 0; });
    QStringList folders;
    for (const QString& name : names)
        folders << root + QLatin1Char('/') + name + QStringLiteral("/bin");
    return folders;
}

struct Passwd {
    QString home;
    QString name;
};

Passwd currentPasswd()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() gives -1 when the system names no limit, hence the fixed size.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd* result = nullptr;
    // A user without an entry is reported as success with a null result, so both are checked.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result)
        return {};
    // The entry's strings lie in the local buffer and must be copied before it goes.
    return { QString::fromLocal8Bit(result->pw_dir), QString::fromLocal8Bit(result->pw_name) };
}

}

ClaudeSystem ClaudeSystem::current()
{
    ClaudeSystem system;
    system.environment = QProcessEnvironment::systemEnvironment();
    const Passwd account = currentPasswd();
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = account.home;
    // "/home/u//" becomes "/home/u", so that paths built from it compare equal; a lone "/" is
    // kept.
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    system.home = home;
    system.userName = account.name;
    return system;
}

// Compares runs of digits by value and all else by code unit. For "v9" and "v10" the runs are "9"
// and "10", and the shorter run is the smaller number, so "v9" comes first. No run is turned into
// an integer, so its length cannot overflow one. Leading zeros are skipped, which makes "v07" and
// "v7" equal.
int compareNumerically(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            QStringView runA = QStringView(a).mid(i, endA - i);
            QStringView runB = QStringView(b).mid(j, endB - j);
            while (runA.size() > 1 && runA.front() == QLatin1Char('0'))
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == QLatin1Char('0'))
                runB = runB.mid(1);
            if (runA.size() != runB.size())
                return runA.size() < runB.size() ? -1 : 1;
            if (const int order = runA.compare(runB); order != 0)
                return order < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i].unicode() < b[j].unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    // All compared parts were equal, so the text with something left over is the greater: "v1.2"
    // comes after "v1".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// stat() follows symbolic links, so a link to a program counts. The regular-file test is needed
// because folders usually carry the execute permission too.
bool isExecutableFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info { };
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(native.constData(), X_OK) == 0;
}

// The user's own PATH comes first, so an installation chosen there wins over the usual install
// folders after it.
QStringList claudeSearchDirectories(const ClaudeSystem& system)
{
    const QString& home = system.home;
    QStringList folders = pathEntries(system.environment);
    folders << home + QStringLiteral("/.claude/local") << home + QStringLiteral("/.local/bin");
    folders << nodeVersionBinFolders(home);
    folders << system.installerFolders;
    folders << home + QStringLiteral("/.npm-global/bin") << home + QStringLiteral("/.volta/bin")
            << home + QStringLiteral("/.bun/bin") << home + QStringLiteral("/Library/pnpm");
    return withoutRepeats(folders);
}

// Empty when no folder holds an executable of that name.
QString locateClaudeExecutable(const ClaudeSystem& system)
{
    for (const QString& folder : claudeSearchDirectories(system)) {
        const QString candidate = joinPath(folder, QStringLiteral("claude"));
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

// Builds a PATH on which the executable's helpers can be found even if the app was started with a
// sparse one. If /home/u/.local/bin/claude links to /opt/c/bin/claude, both folders lead the list.
QProcessEnvironment claudeEnvironment(const QString& executable, const ClaudeSystem& system)
{
    QProcessEnvironment environment = system.environment;

    const QString ownFolder = QFileInfo(executable).path();
    const QString canonical = QFileInfo(executable).canonicalFilePath();
    // The canonical path is empty when the file does not exist; its own folder then stands in and
    // is removed as a repeat.
    const QString resolvedFolder = canonical.isEmpty() ? ownFolder : QFileInfo(canonical).path();
    QStringList folders { ownFolder, resolvedFolder };
    // Only the first folder with a node is added, and it goes before the system folders, so it is
    // found ahead of a node there.
    if (!isExecutableFile(joinPath(ownFolder, QStringLiteral("node")))) {
        for (const QString& folder : claudeSearchDirectories(system)) {
            if (isExecutableFile(joinPath(folder, QStringLiteral("node")))) {
                folders << folder;
                break;
            }
        }
    }
    folders << QStringLiteral("/opt/homebrew/bin") << QStringLiteral("/usr/local/bin") << QStringLiteral("/usr/bin")
            << QStringLiteral("/bin") << QStringLiteral("/usr/sbin") << QStringLiteral("/sbin");
    folders << pathEntries(system.environment);
    environment.insert(QStringLiteral("PATH"), withoutRepeats(folders).join(QLatin1Char(':')));

    // These fill in only what is absent; values already set are left alone.
    if (!environment.contains(QStringLiteral("HOME")))
        environment.insert(QStringLiteral("HOME"), system.home);
    if (!environment.contains(QStringLiteral("USER")))
        environment.insert(QStringLiteral("USER"), system.userName);
    if (!environment.contains(QStringLiteral("LOGNAME")))
        environment.insert(QStringLiteral("LOGNAME"), system.userName);

    // Removed from the copy only; system.environment still holds them.
    environment.remove(QStringLiteral("ANTHROPIC_API_KEY"));
    environment.remove(QStringLiteral("CLAUDECODE"));
    environment.remove(QStringLiteral("CLAUDE_CODE_ENTRYPOINT"));
    return environment;
}
