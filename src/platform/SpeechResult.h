#pragma once

#include <QList>
#include <QString>

#include <optional>

// Seconds on the recording's time line; a time the recogniser could not give
// is not a number.
struct SpeechTimeRange {
    double start = 0;
    double end = 0;

    bool operator==(const SpeechTimeRange&) const = default;
};

// A stretch of recognised text, with the part of the audio it was heard in
// when the recogniser knows it.
struct SpeechTextRun {
    QString text;
    std::optional<SpeechTimeRange> audioTimeRange;

    bool operator==(const SpeechTextRun&) const = default;
};

// One recognition result: live (may still change) or final.
struct SpeechResult {
    QList<SpeechTextRun> runs;
    SpeechTimeRange range;
    bool isFinal = false;

    QString text() const
    {
        QString joined;
        for (const SpeechTextRun& run : runs)
            joined += run.text;
        return joined;
    }

    bool operator==(const SpeechResult&) const = default;
};
