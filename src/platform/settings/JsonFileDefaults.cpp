#include "platform/settings/JsonFileDefaults.h"

#include "platform/CorruptFile.h"
#include "platform/logging/LogCategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

JsonFileDefaults::JsonFileDefaults(QString path)
    : JsonFileDefaults(path, load(path))
{
}

JsonFileDefaults::JsonFileDefaults(QString path, Loaded loaded)
    : MemoryDefaults(std::move(loaded.values))
    , m_path(std::move(path))
    , m_movedAside(std::move(loaded.movedAside))
    , m_keepsFile(loaded.keepsFile)
{
}

QString JsonFileDefaults::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/defaults.json");
}

JsonFileDefaults::Loaded JsonFileDefaults::load(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    // A file that is there but cannot be read is treated as a corrupt one:
    // loading it as empty and writing over it would lose every saved choice.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        const bool complete = file.error() == QFileDevice::NoError;
        file.close();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (complete && error.error == QJsonParseError::NoError && doc.isObject())
            return { doc.object(), {}, false };
    }

    // Files are named by file name only: the log holds no full paths.
    const QString name = QFileInfo(path).fileName();
    const QString aside = setAsideCorruptFile(path);
    if (!aside.isEmpty()) {
        qCWarning(settingsLog).noquote() << QStringLiteral("The settings file %1 could not be read and was moved aside as %2; "
                                                           "the settings start from their defaults")
                                                .arg(name, QFileInfo(aside).fileName());
        return { {}, aside, false };
    }
    // It stays where it is, and stays as it is.
    qCWarning(settingsLog).noquote()
        << QStringLiteral("The settings file %1 could not be read nor moved aside; changes are kept until the app ends")
               .arg(name);
    return { {}, {}, true };
}

void JsonFileDefaults::changed()
{
    // Writers serialise here and write the latest snapshot, so an older state
    // never replaces a newer one.
    std::lock_guard lock(m_writeMutex);
    if (m_keepsFile)
        return;
    const QJsonObject latest = snapshot();
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(latest).toJson(QJsonDocument::Indented));
    file.commit();
}
