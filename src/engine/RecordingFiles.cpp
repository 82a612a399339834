/*
 * Creates a recording's folder and derives the paths of its files from the folder's name. The
 * clean-up of abandoned movie files rebuilds the same names to tell recordings from other content,
 * so the name patterns must change together. Two helpers turn a camera's name into part of a file
 * name and a captured length into an even pixel count.
 */
#include "engine/RecordingFiles.h"

#include "engine/CaptureError.h"
#include "platform/logging/LogCategories.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

CaptureError folderError(const QString& description)
{
    return CaptureError::writerFailed(CaptureTexts::folderFailed(description));
}

}

FilePath RecordingFiles::createUniqueFolder(const FilePath& directory, const QString& baseName)
{
    // A directory that exists already is no error here; only the recording's own folder below has
    // to be new.
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(directory).toStdString(), error);
    if (error)
        throw folderError(QString::fromStdString(error.message()));
    const QDir parent(directory);
    for (int suffix = 1;; ++suffix) {
        const QString name = suffix == 1 ? baseName : baseName + QStringLiteral(" ") + QString::number(suffix);
        const FilePath path = parent.absoluteFilePath(name);
        // mkdir checks and claims the name in one step, so no other program can slip in between.
        // With "Talk" and "Talk 2" present, both tries give EEXIST and "Talk 3" is returned.
        if (::mkdir(QFile::encodeName(path).constData(), 0755) == 0)
            return path;
        // Any other error, such as a missing permission, is not about the name, so trying further
        // suffixes could loop forever.
        if (errno != EEXIST)
            throw folderError(QString::fromLocal8Bit(std::strerror(errno)));
    }
}

void RecordingFiles::removeFolder(const FilePath& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(folder).toStdString(), ignored);
}

FilePath RecordingFiles::screenMovie(const FilePath& folder)
{
    return QDir(folder).filePath(QFileInfo(folder).fileName() + QStringLiteral(".mov"));
}

FilePath RecordingFiles::microphoneAudio(const FilePath& folder)
{
    return QDir(folder).filePath(QFileInfo(folder).fileName() + QStringLiteral(" mic.wav"));
}

FilePath RecordingFiles::systemAudio(const FilePath& folder)
{
    return QDir(folder).filePath(QFileInfo(folder).fileName() + QStringLiteral(" system.wav"));
}

FilePath RecordingFiles::cameraMovie(const FilePath& folder, int slot, const QString& cameraName)
{
    return QDir(folder).filePath(QFileInfo(folder).fileName() + QStringLiteral(" cam") + QString::number(slot)
                                 + QStringLiteral(" ") + cameraFileComponent(cameraName) + QStringLiteral(".mov"));
}

int RecordingFiles::removeAbandonedMovieFiles(const FilePath& directory, const AbandonedMovieFilesRemover& remove)
{
    int removed = 0;
    const QDir parent(directory);
    for (const QString& name : parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const FilePath folder = parent.filePath(name);
        const QFileInfo system(systemAudio(folder));
        if (!system.isFile() || system.isSymLink())
            continue;
        // The folder name is escaped because it may hold characters with a meaning in patterns. In
        // the folder "Talk", "Talk cam1 Webcam.mov" matches and "Talk cam1.mov" does not.
        const QRegularExpression cameraMovieName(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(name) + QStringLiteral(" cam[0-9]+ .+\\.mov")));
        // The screen movie is passed to remove even when no such file exists, while camera movies
        // come only from files found.
        QStringList movies { screenMovie(folder) };
        for (const QString& file : QDir(folder).entryList(QDir::Files | QDir::NoSymLinks))
            if (cameraMovieName.match(file).hasMatch())
                movies << QDir(folder).filePath(file);
        for (const FilePath& movie : movies) {
            if (!remove(movie))
                continue;
            ++removed;
            qCInfo(engineLog).noquote() << "Removed the copy that a killed finish left beside" << QFileInfo(movie).fileName();
        }
    }
    return removed;
}

QString RecordingFiles::cameraFileComponent(const QString& name)
{
    static const QString forbidden = QStringLiteral("/:\\?%*|\"<>");
    QString cleaned;
    cleaned.reserve(name.size());
    // Goes by whole code points, so that a character outside the basic plane is not split into its
    // surrogates.
    for (const char32_t c : name.toUcs4()) {
        const auto category = QChar::category(c);
        const bool control = category == QChar::Other_Control || category == QChar::Other_Format;
        // The ASCII limit keeps QChar(c) to values that fit one UTF-16 unit.
        if (control || (c < 0x80 && forbidden.contains(QChar(c))))
            cleaned += QChar(u' ');
        else
            cleaned += QString::fromUcs4(&c, 1);
    }
    // Trims after the replacement, as that can create blanks at the ends: ":Cam/1?" becomes " Cam
    // 1 " and then "Cam 1".
    qsizetype from = 0;
    qsizetype to = cleaned.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(cleaned[from]))
        ++from;
    while (to > from && blank(cleaned[to - 1]))
        --to;
    cleaned = cleaned.mid(from, to - from);
    return cleaned.isEmpty() ? QStringLiteral("Camera") : cleaned;
}

int RecordingFiles::pixelLength(double points, double scale)
{
    auto pixels = static_cast<long long>(std::llround(points * scale));
    // Also catches zero and negative lengths. Above that the mask rounds odd values down: 1001
    // points at 1.25 give 1251.25, then 1251, then 1250.
    if (pixels < 3)
        pixels = 2;
    return static_cast<int>(pixels & ~1LL);
}
