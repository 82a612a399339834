#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads the PostScript name (name ID 6) from the bytes of a font's "name"
// table. Font files come from outside, so every offset is checked.
std::optional<QString> qxPostScriptName(const QByteArray& nameTable);
