/*
 * Checks how a requested weight is turned into one of three condensed font faces, and what is used
 * when a face is absent. Faces are recognised by the PostScript name inside the font data, so the
 * tests read that name back from the fonts they get. A counting subclass shows how many files are
 * registered, and temporary directories supply incomplete sets of files. The last part builds
 * small name tables byte by byte to test the parser on its own.
 */
#include "design/QXFont.h"
#include "design/QXFontNameTable.h"

#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRawFont>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads the name from the font data that was really loaded, so a silent substitution by Qt is
// noticed. A font without a readable name gives an empty string, which fails the comparison.
QString postScriptNameOf(const QFont& font)
{
    return qxPostScriptName(QRawFont::fromFont(font).fontTable("name")).value_or(QString());
}

// Counts the files handed to the font database.
class CountingFaces : public QXFontFaces {
public:
    using QXFontFaces::QXFontFaces;
    int added = 0;

protected:
    // Counts the attempt before the base class reports a result, so a rejected file counts too. A
    // call made from the base constructor would not reach this override, so the count relies on
    // registration happening later.
    int addFontFile(const QString& path) override
    {
        ++added;
        return QXFontFaces::addFontFile(path);
    }
};

TEST(Font, WeightBuckets)
{
    struct Case {
        QXWeight weight;
        const char* face;
    };
    // Three faces serve all weights. 350 and 450 both go to Regular, and everything from medium
    // upwards shares Medium, the heaviest face.
    const Case cases[] = {
        { QXWeight::ultraLight, "BarlowCondensed-Light" },
        { QXWeight::thin, "BarlowCondensed-Light" },
        { QXWeight::light, "BarlowCondensed-Light" },
        { QXWeight::regular, "BarlowCondensed-Regular" },
        { QXWeight(450), "BarlowCondensed-Regular" },
        { QXWeight(350), "BarlowCondensed-Regular" },
        { QXWeight::medium, "BarlowCondensed-Medium" },
        { QXWeight::semibold, "BarlowCondensed-Medium" },
        { QXWeight::bold, "BarlowCondensed-Medium" },
        { QXWeight::heavy, "BarlowCondensed-Medium" },
        { QXWeight::black, "BarlowCondensed-Medium" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(QXFont::name(c.weight), QString::fromLatin1(c.face)) << int(c.weight);
}

TEST(Font, CompiledInFacesAreAvailableUnderTheirPostScriptNames)
{
    const auto& availability = QXFont::availability();
    ASSERT_EQ(availability.size(), 3u);
    for (const auto& [face, available] : availability)
        EXPECT_TRUE(available) << face.toStdString();

    struct Case {
        QXWeight weight;
        const char* face;
    };
    for (const Case& c : { Case { QXWeight::semibold, "BarlowCondensed-Medium" }, Case { QXWeight::light, "BarlowCondensed-Light" },
                           Case { QXWeight::regular, "BarlowCondensed-Regular" } }) {
        const QFont font = QXFont::font(18, c.weight);
        // Semibold has no face of its own, so the font for it must carry the name of Medium.
        EXPECT_EQ(postScriptNameOf(font), QString::fromLatin1(c.face));
        EXPECT_EQ(font.pixelSize(), 18);
    }
}

TEST(Font, FacesKeepTheirSizeWhenTheApplicationFontGrows)
{
    // The application font is shared by the whole process. It is put back as soon as the font
    // under test has been made, before any check.
    const QFont saved = QGuiApplication::font();
    QFont large = saved;
    large.setPointSize(40);
    QGuiApplication::setFont(large);
    const QFont font = QXFont::font(18, QXWeight::regular);
    QGuiApplication::setFont(saved);
    EXPECT_EQ(font.pixelSize(), 18);
    // QFontInfo reports the size of the font actually matched, not just the one requested.
    EXPECT_EQ(QFontInfo(font).pixelSize(), 18);
}

TEST(Font, FilesAreRegisteredOnceHoweverOftenFontsAreAsked)
{
    CountingFaces faces(QStringLiteral(":/fonts"));
    // Any of these four calls may need the files. The first one registers them and the rest reuse
    // the result, so three files are added and not twelve.
    faces.font(18, QXWeight::regular);
    faces.font(23, QXWeight::medium);
    faces.availability();
    faces.registerFonts();
    EXPECT_EQ(faces.added, 3);
}

TEST(Font, MissingFaceFallsBackToTheCondensedApplicationFontAtTheRequestedWeight)
{
    // Regular is replaced by a file whose face has another PostScript name.
    QTemporaryDir dir;
    // The setup steps are ASSERTs, since the results below mean nothing if a copy failed. The
    // DejaVu file has to exist at this path on the machine running the test.
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/fonts/BarlowCondensed-Light.ttf"), dir.filePath(QStringLiteral("BarlowCondensed-Light.ttf"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/fonts/BarlowCondensed-Medium.ttf"), dir.filePath(QStringLiteral("BarlowCondensed-Medium.ttf"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), dir.filePath(QStringLiteral("BarlowCondensed-Regular.ttf"))));
    // Only the extension "ttf" counts.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), dir.filePath(QStringLiteral("Other.TTF"))));

    CountingFaces faces(dir.path());
    const auto& availability = faces.availability();
    // The directory holds four files; the one with the upper case extension is skipped.
    EXPECT_EQ(faces.added, 3);
    EXPECT_TRUE(availability.at(QStringLiteral("BarlowCondensed-Light")));
    // The file was found and added under the expected file name, yet the face counts as missing
    // because the name inside it differs.
    EXPECT_FALSE(availability.at(QStringLiteral("BarlowCondensed-Regular")));
    EXPECT_TRUE(availability.at(QStringLiteral("BarlowCondensed-Medium")));

    const QFont regular = faces.font(16, QXWeight::regular);
    // The fallback keeps the application's family and imitates the missing face through the
    // condensed stretch, weight and pixel size.
    EXPECT_EQ(regular.family(), QGuiApplication::font().family());
    EXPECT_EQ(regular.weight(), QFont::Normal);
    EXPECT_EQ(regular.stretch(), int(QFont::Condensed));
    EXPECT_EQ(regular.pixelSize(), 16);
    // The exact weight survives in the fallback: 450 is not rounded to 400, although both would
    // use the Regular face if it were there.
    EXPECT_EQ(faces.font(16, QXWeight(450)).weight(), QFont::Weight(450));
    EXPECT_EQ(postScriptNameOf(faces.font(18, QXWeight::light)), QStringLiteral("BarlowCondensed-Light"));
}

TEST(Font, NoFilesMeansEveryWeightFallsBackAndKeepsItsWeight)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CountingFaces faces(dir.path());
    for (const auto& [face, available] : faces.availability())
        EXPECT_FALSE(available) << face.toStdString();
    // In QXWeight ultraLight is the lightest and thin comes next, whereas Qt names them Thin and
    // ExtraLight. The pairs therefore look swapped but match in weight.
    EXPECT_EQ(faces.font(18, QXWeight::thin).weight(), QFont::ExtraLight);
    EXPECT_EQ(faces.font(18, QXWeight::ultraLight).weight(), QFont::Thin);
    EXPECT_EQ(faces.font(18, QXWeight::semibold).weight(), QFont::DemiBold);
}

// Writes the high byte first, as font tables require. Values above 65535 lose their upper bits.
QByteArray be16(int v)
{
    return QByteArray(1, char(v >> 8)) + QByteArray(1, char(v & 0xff));
}

// A name table with one record per (platform, encoding, name id, bytes).
QByteArray nameTable(const std::vector<std::tuple<int, int, int, QByteArray>>& records)
{
    // The header is 6 bytes: version, record count and the offset of the strings. Each record
    // takes 12 bytes, so with three records the strings start at 6 + 36 = 42.
    QByteArray head = be16(0) + be16(int(records.size())) + be16(6 + 12 * int(records.size()));
    QByteArray strings;
    for (const auto& [platform, encoding, id, bytes] : records) {
        // The last field is the string's offset within the string area, which is the length
        // collected so far. The bytes must therefore be appended after the record is written.
        head += be16(platform) + be16(encoding) + be16(0) + be16(id) + be16(int(bytes.size())) + be16(int(strings.size()));
        strings += bytes;
    }
    return head + strings;
}

// Puts a zero byte before each character, which is valid UTF-16 for ASCII input only. "Name"
// becomes 8 bytes.
QByteArray utf16be(const char* ascii)
{
    QByteArray out;
    for (const char* c = ascii; *c; ++c)
        out += QByteArray(1, '\0') + QByteArray(1, *c);
    return out;
}

TEST(Font, NameTableParsing)
{
    // Name id 6 is the PostScript name. The Windows record (platform 3) wins over the Macintosh
    // one (platform 1) even when it comes later, and other ids are ignored.
    EXPECT_EQ(qxPostScriptName(nameTable({ { 1, 0, 6, "Mac-Name" }, { 3, 1, 6, utf16be("Win-Name") }, { 3, 1, 4, utf16be("Full") } })),
              QStringLiteral("Win-Name"));
    EXPECT_EQ(qxPostScriptName(nameTable({ { 1, 0, 6, "Mac-Name" }, { 3, 1, 1, utf16be("Family") } })), QStringLiteral("Mac-Name"));
    EXPECT_EQ(qxPostScriptName(nameTable({ { 3, 1, 1, utf16be("Family") } })), std::nullopt);
    EXPECT_EQ(qxPostScriptName(QByteArray()), std::nullopt);

    // A string that runs past the end of the table and a cut-off record list are rejected.
    QByteArray past = nameTable({ { 3, 1, 6, utf16be("Name") } });
    // The whole table is 6 + 12 + 8 = 26 bytes. With 24 left, the record still claims 8 bytes from
    // offset 18.
    past.chop(2);
    EXPECT_EQ(qxPostScriptName(past), std::nullopt);
    // Ten bytes hold the header and 4 bytes of the one record it announces.
    QByteArray cut = nameTable({ { 3, 1, 6, utf16be("Name") } }).left(10);
    EXPECT_EQ(qxPostScriptName(cut), std::nullopt);
}

}
