#pragma once

#include "core/Types.h"
#include "platform/AudioBuffer.h"
#include "platform/SpeechLocale.h"

#include <QCoroTask>

#include <functional>

class TranscriptionService {
public:
    using VolatileCallback = std::function<void(QString text)>;
    using FinalCallback = std::function<void(TranscriptSegment segment)>;
    // The part of the speech model downloaded so far, 0 to 1.
    using ProgressCallback = std::function<void(double fraction)>;

    virtual ~TranscriptionService() = default;

    // Sorted by identifier; empty when transcription is not available.
    virtual QCoro::Task<QList<SpeechLocale>> supportedLocales() = 0;
    // May download the speech model, reporting its progress from any thread.
    virtual QCoro::Task<void> prepare(SpeechLocale locale) = 0;
    virtual void setOnVolatile(VolatileCallback callback) = 0;
    virtual void setOnFinal(FinalCallback callback) = 0;
    virtual void setOnModelProgress(ProgressCallback callback) = 0;
    virtual QCoro::Task<void> start(SpeechLocale locale) = 0;
    // Called on the engine's audio queue: converts and queues, never blocks.
    virtual void append(AudioBufferPtr buffer, double time) = 0;
    // Never fails.
    virtual QCoro::Task<void> stop() = 0;
};
