/*
 * Renames an unusable file to a free, time-stamped name beside it.
 */
#include "platform/CorruptFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

QString setAsideCorruptFile(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".corrupt-") + stamp;
    // The unnumbered name counts as the first, so a second clash-free name ends in "-2".
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    return QFile::rename(path, aside) ? aside : QString();
}
