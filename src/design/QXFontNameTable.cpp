/*
 * Walks the records of a name table and picks the best PostScript name among them. Each number
 * goes through readU16, which yields nothing past the end of the bytes, so a truncated table ends
 * the search without a name. Matching strings are decoded by platform into one slot per kind, and
 * the slots are then tried in order of preference.
 */
#include "design/QXFontNameTable.h"

#include <QStringDecoder>

#include <array>

namespace {

std::optional<quint16> readU16(const QByteArray& bytes, qsizetype at)
{
    if (at < 0 || at + 2 > bytes.size())
        return std::nullopt;
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

QString fromUtf16BE(const QByteArray& raw)
{
    QStringDecoder decode(QStringDecoder::Utf16BE);
    return decode(raw);
}

// Mac Roman agrees with ASCII below 128, which is all a PostScript name may hold.
QString fromMacRoman(const QByteArray& raw)
{
    for (char c : raw) {
        if (quint8(c) >= 128)
            return {};
    }
    return QString::fromLatin1(raw);
}

}

std::optional<QString> qxPostScriptName(const QByteArray& table)
{
    const auto count = readU16(table, 2);
    const auto stringOffset = readU16(table, 4);
    if (!count || !stringOffset)
        return std::nullopt;

    // Preference: Windows Unicode, then Unicode, then Macintosh Roman.
    enum { windows,
           unicode,
           mac,
           kinds };
    std::array<std::optional<QString>, kinds> found;
    for (int i = 0; i < *count; ++i) {
        // Records are 12 bytes each after a 6-byte header, so record 2 starts at byte 30.
        const qsizetype record = 6 + qsizetype(i) * 12;
        const auto platform = readU16(table, record);
        const auto encoding = readU16(table, record + 2);
        const auto nameId = readU16(table, record + 6);
        const auto length = readU16(table, record + 8);
        const auto offset = readU16(table, record + 10);
        if (!platform || !encoding || !nameId || !length || !offset)
            return std::nullopt;
        if (*nameId != 6)
            continue;
        const qsizetype start = qsizetype(*stringOffset) + *offset;
        // A string that runs past the table costs only its own record; a later record may still
        // supply the name.
        if (start + *length > table.size())
            continue;
        const QByteArray raw = table.mid(start, *length);
        if (*platform == 3 && (*encoding == 1 || *encoding == 10) && !found[windows])
            found[windows] = fromUtf16BE(raw);
        else if (*platform == 0 && !found[unicode])
            found[unicode] = fromUtf16BE(raw);
        else if (*platform == 1 && *encoding == 0 && !found[mac])
            found[mac] = fromMacRoman(raw);
    }
    for (const auto& name : found) {
        // A Macintosh name with a byte of 128 or more was decoded to an empty string, so it is
        // passed over here.
        if (name && !name->isEmpty())
            return name;
    }
    return std::nullopt;
}
