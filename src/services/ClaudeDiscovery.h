#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the lookup of `claude` reads of the machine. current() takes it from
// this process; tests hand in their own so no real tool is ever picked up.
struct ClaudeSystem {
    QProcessEnvironment environment;
    // The user's home folder, without a trailing slash.
    QString home;
    // The login name of the user the process runs as.
    QString userName;
    // Installer folders searched after the app's PATH and the home folders.
    QStringList installerFolders { QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin") };

    static ClaudeSystem current();
};

// Folders searched for `claude`, in order, without empty, relative or repeated entries.
QStringList claudeSearchDirectories(const ClaudeSystem& system);

// The first usable `claude` in the search folders, or an empty string.
QString locateClaudeExecutable(const ClaudeSystem& system);

// The environment for a child running `executable`.
QProcessEnvironment claudeEnvironment(const QString& executable, const ClaudeSystem& system);

// A regular file that the current user may execute (a folder named claude is not one).
bool isExecutableFile(const QString& path);

// Compares digit runs by their value and everything else by code unit, so
// "v20.11.1" sorts after "v9.1.0". Negative, zero or positive.
int compareNumerically(const QString& a, const QString& b);
