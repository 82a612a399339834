/*
 * Shows files or a folder in the desktop's file manager with a D-Bus call and opens the folder
 * itself when that fails. Both public methods go through call(), which returns without waiting for
 * the answer; openDirectory() is the shared way out, used at once when the bus is not connected
 * and from the reply's handler on an error.
 */
#include "platform/desktop/DesktopFileReveal.h"
#include "platform/logging/LogCategories.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

DesktopFileReveal::DesktopFileReveal(QString service, FolderOpener fallback, QDBusConnection bus)
    : m_service(std::move(service))
    , m_fallback(std::move(fallback))
    , m_bus(std::move(bus))
{
}

void DesktopFileReveal::revealFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    call(QStringLiteral("ShowItems"), paths, containingFolder(paths));
}

void DesktopFileReveal::openFolder(const QString& path)
{
    // A settings file can name a file as the output folder.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    call(QStringLiteral("ShowFolders"), { path }, path);
}

QString DesktopFileReveal::containingFolder(const QStringList& paths)
{
    // Only the first path counts: /a/x.mov and /b/y.mov give /a.
    return paths.isEmpty() ? QString() : QFileInfo(paths.first()).absolutePath();
}

void DesktopFileReveal::call(const QString& method, const QStringList& paths, const QString& fallbackFolder)
{
    if (!m_bus.isConnected()) {
        openDirectory(m_fallback, fallbackFolder);
        return;
    }
    QStringList uris;
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                          QStringLiteral("org.freedesktop.FileManager1"), method);
    message << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message));
    // The handler holds copies of the opener and the folder, not this object, which may be gone
    // when the answer comes.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback = m_fallback, fallbackFolder](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         if (!finished->isError())
                             return;
                         qCInfo(desktopLog).noquote()
                             << QStringLiteral("The file manager did not answer (%1); the folder is opened instead")
                                    .arg(finished->error().message());
                         openDirectory(fallback, fallbackFolder);
                     });
}

void DesktopFileReveal::openDirectory(const FolderOpener& fallback, const QString& folder)
{
    // Checked here as well, since revealFiles() passes its folder unchecked and a folder can
    // vanish before the answer comes.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    if (fallback)
        fallback(folder);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
