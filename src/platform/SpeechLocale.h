#pragma once

#include <QHashFunctions>
#include <QString>

// A speech language by its raw BCP-47 identifier ("en-US", "zh-TW"). Kept as the
// string it came as: QLocale would shorten it ("en-US" becomes "en").
struct SpeechLocale {
    QString identifier;

    bool operator==(const SpeechLocale&) const = default;
    auto operator<=>(const SpeechLocale& other) const { return identifier.compare(other.identifier) <=> 0; }
};

inline size_t qHash(const SpeechLocale& locale, size_t seed = 0) { return qHash(locale.identifier, seed); }
