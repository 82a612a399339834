#pragma once

#include <QFont>
#include <QString>

#include <map>
#include <mutex>
#include <vector>

// Font weights as the design names them; values are CSS/Qt weights. Note that
// ultraLight is lighter than thin. Any other value is a custom weight.
enum class QXWeight : int {
    ultraLight = 100,
    thin = 200,
    light = 300,
    regular = 400,
    medium = 500,
    semibold = 600,
    bold = 700,
    heavy = 800,
    black = 900,
};

// The condensed faces found in one folder of font files: registered with the
// application's font database once, then checked by PostScript name, because
// Qt hands out a substitute for a face it does not have.
class QXFontFaces {
public:
    explicit QXFontFaces(QString folder);
    virtual ~QXFontFaces() = default;
    QXFontFaces(const QXFontFaces&) = delete;
    QXFontFaces& operator=(const QXFontFaces&) = delete;

    static QString name(QXWeight weight);

    void registerFonts();
    // Face name to "usable under its own PostScript name"; registers first.
    const std::map<QString, bool>& availability();
    // The face of the weight's bucket at a fixed pixel size, or the condensed
    // application font at the requested weight when that face is missing.
    QFont font(double size, QXWeight weight);

protected:
    virtual int addFontFile(const QString& path);

private:
    QString m_folder;
    std::once_flag m_registerOnce;
    std::once_flag m_checkOnce;
    std::vector<int> m_fontIds;
    std::map<QString, bool> m_availability;
    std::map<QString, QFont> m_faces;
};

// The faces compiled into the application, for the whole process.
namespace QXFont {
QXFontFaces& faces();
inline QString name(QXWeight weight) { return QXFontFaces::name(weight); }
inline void registerFonts() { faces().registerFonts(); }
inline const std::map<QString, bool>& availability() { return faces().availability(); }
inline QFont font(double size, QXWeight weight) { return faces().font(size, weight); }
}
