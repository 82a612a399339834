#pragma once

#include <QString>

// Moves a file that cannot be used out of the way without losing it: it is
// renamed to path + ".corrupt-<UTC time>" (and a number when that name is
// taken), beside where it was. Returns the new path, or an empty one when the
// file could not be renamed (it then stays where and as it is).
QString setAsideCorruptFile(const QString& path);
