#pragma once

#include <QString>

// The desktop's ordering of names for people: by the current locale's
// collation, ignoring case, with runs of digits compared by their value
// ("Page 2" before "Page 10").
int localizedStandardCompare(const QString& a, const QString& b);

// Equal once both are in Unicode's composed form (NFC).
bool canonicallyEqual(const QString& a, const QString& b);
