#pragma once

#include <QString>

// The log's last guard against paths in its lines (Qt's own warnings, system
// error texts that name a file): every absolute path, "~/" path or file URL in
// the text becomes its last part, the file or folder name. A path runs to the
// end of its word, and on over spaces while a later "/" comes before any mark
// that ends a clause (":", ",", ";", a quote or a bracket), so that a folder
// name with spaces is no way out; a path that runs into the next one takes it
// along.
QString pathsAsFileNames(const QString& text);
