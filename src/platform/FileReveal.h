#pragma once

#include <QString>
#include <QStringList>

// Shows files and folders in the desktop's file manager.
class FileReveal {
public:
    virtual ~FileReveal() = default;

    // Opens the file manager with these files selected. Missing files are the
    // file manager's business.
    virtual void revealFiles(const QStringList& paths) = 0;
    // Opens the folder itself.
    virtual void openFolder(const QString& path) = 0;
};
