#pragma once

#include "platform/FileReveal.h"

#include <QDBusConnection>

#include <functional>

// The freedesktop file manager over D-Bus (org.freedesktop.FileManager1).
// Only directories are ever opened as folders, by the file manager or, when
// none answers, by the desktop's URL opener: opening a file there would start
// whatever program claims it.
class DesktopFileReveal final : public FileReveal {
public:
    // How a folder is opened when D-Bus fails; the desktop's opener by default.
    using FolderOpener = std::function<void(const QString& folder)>;

    explicit DesktopFileReveal(QString service = QStringLiteral("org.freedesktop.FileManager1"),
                               FolderOpener fallback = {}, QDBusConnection bus = QDBusConnection::sessionBus());

    void revealFiles(const QStringList& paths) override;
    void openFolder(const QString& path) override;

    // The folder that the fallback of revealFiles opens.
    static QString containingFolder(const QStringList& paths);

private:
    void call(const QString& method, const QStringList& paths, const QString& fallbackFolder);
    static void openDirectory(const FolderOpener& fallback, const QString& folder);

    QString m_service;
    FolderOpener m_fallback;
    QDBusConnection m_bus;
};
