/*
 * Answers requests for a font by size and weight. A weight maps to one of three face names; the
 * first request then registers the folder's files, reads the PostScript name of each style they
 * offer and keeps one QFont per name. Both lazy steps run under a once flag, so the id list and
 * the maps are filled one time and only read afterwards. A face that was not found falls back to
 * the application font, condensed and set to the requested weight.
 */
#include "design/QXFont.h"

#include "design/QXFontNameTable.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>

#include <algorithm>
#include <cmath>

namespace {

const std::map<QXWeight, QString>& faceTable()
{
    static const std::map<QXWeight, QString> table {
        { QXWeight::light, QStringLiteral("BarlowCondensed-Light") },
        { QXWeight::regular, QStringLiteral("BarlowCondensed-Regular") },
        { QXWeight::medium, QStringLiteral("BarlowCondensed-Medium") },
    };
    return table;
}

QXWeight bucket(QXWeight weight)
{
    // There is no default label, so a custom weight such as 350 passes through the switch and ends
    // at regular.
    switch (weight) {
    case QXWeight::ultraLight:
    case QXWeight::thin:
    case QXWeight::light:
        return QXWeight::light;
    case QXWeight::medium:
    case QXWeight::semibold:
    case QXWeight::bold:
    case QXWeight::heavy:
    case QXWeight::black:
        return QXWeight::medium;
    case QXWeight::regular:
        break;
    }
    return QXWeight::regular;
}

// Design sizes are device-independent pixels; a pixel size ignores the
// user's font size and the logical DPI.
int pixelSize(double size)
{
    // The negated test also catches NaN, which must not reach lround. 0.4 gives 1, and 12.5 rounds
    // to 13.
    if (!(size >= 1))
        return 1;
    return int(std::lround(std::min(size, 10000.0)));
}

}

QXFontFaces::QXFontFaces(QString folder)
    : m_folder(std::move(folder))
{
}

QString QXFontFaces::name(QXWeight weight)
{
    return faceTable().at(bucket(weight));
}

int QXFontFaces::addFontFile(const QString& path)
{
    return QFontDatabase::addApplicationFont(path);
}

void QXFontFaces::registerFonts()
{
    std::call_once(m_registerOnce, [this] {
        const QDir dir(m_folder);
        // Sorting by name fixes the registration order, and the first font seen under a PostScript
        // name is the one kept.
        const QStringList files = dir.entryList({ QStringLiteral("*.ttf") }, QDir::Files | QDir::CaseSensitive, QDir::Name);
        for (const QString& file : files) {
            const int id = addFontFile(dir.filePath(file));
            if (id != -1)
                m_fontIds.push_back(id);
        }
    });
}

const std::map<QString, bool>& QXFontFaces::availability()
{
    std::call_once(m_checkOnce, [this] {
        // This runs under a different once flag from the enclosing call, so the nesting cannot
        // deadlock.
        registerFonts();
        for (int id : m_fontIds) {
            for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
                for (const QString& style : QFontDatabase::styles(family)) {
                    const QFont candidate = QFontDatabase::font(family, style, 12);
                    const auto postScript = qxPostScriptName(QRawFont::fromFont(candidate).fontTable("name"));
                    if (postScript && !m_faces.count(*postScript))
                        m_faces.emplace(*postScript, candidate);
                }
            }
        }
        // Each face in the table gets an entry, found or not, so the at() calls in font() cannot
        // throw.
        for (const auto& [weight, face] : faceTable())
            m_availability[face] = m_faces.count(face) > 0;
    });
    return m_availability;
}

QFont QXFontFaces::font(double size, QXWeight weight)
{
    const QString face = name(weight);
    if (availability().at(face)) {
        QFont font = m_faces.at(face);
        font.setPixelSize(pixelSize(size));
        return font;
    }
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize(size));
    // A custom weight can lie outside the 1 to 1000 that QFont accepts; 0 becomes 1.
    font.setWeight(QFont::Weight(std::clamp(int(weight), 1, 1000)));
    font.setStretch(QFont::Condensed);
    return font;
}

// The resource object sits in a static library; nothing would pull it into
// the binary without this reference. It must be made at global scope.
static QString compiledInFolder()
{
    Q_INIT_RESOURCE(fonts);
    return QStringLiteral(":/fonts");
}

QXFontFaces& QXFont::faces()
{
    static QXFontFaces compiledIn(compiledInFolder());
    return compiledIn;
}
