#include "platform/settings/JsonFileDefaults.h"

#include <QDateTime>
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

    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(path, aside))
        return { {}, aside, false };
    // It stays where it is, and stays as it is.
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
