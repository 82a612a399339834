#pragma once

#include "platform/MovieWriter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A movie writer that records what it is asked to do. Tests script its answers
// through the public fields before (or while) the code under test runs.
class FakeMovieWriter final : public MovieWriter {
public:
    struct Append {
        PixelBufferPtr buffer;
        MediaTime time;
    };

    explicit FakeMovieWriter(QString path = QStringLiteral("/fake/movie.mov"));

    // A factory that hands out this writer; or throws MovieWriterError(createError).
    static MovieWriterFactory factoryFor(std::shared_ptr<FakeMovieWriter> writer);
    static MovieWriterFactory failingFactory(QString createError);

    // Scripted answers.
    bool canAdd = true;
    bool startSucceeds = true;
    std::optional<QString> startError; // the error a failing start reports
    std::atomic<bool> ready = true; // isReadyForMoreMediaData() while writing
    std::atomic<bool> refuseAppends = false; // append() returns false although ready
    bool finishSucceeds = true;
    std::optional<QString> finishError;
    std::optional<QString> regularCopyFailure; // a completed finish's

    // What happened.
    std::optional<MovieVideoSettings> settings;
    std::optional<MediaTime> sessionStart;
    std::optional<MediaTime> sessionEnd;
    std::atomic<bool> inputFinished = false;
    int finishCalls = 0;
    int cancelCalls = 0;
    std::vector<Append> appends() const;

    // Forces a status, as an encoder failure in the middle of a movie would.
    void fail(QString error);

    QString path() const override { return m_path; }
    bool canAddVideoInput(const MovieVideoSettings&) const override { return canAdd; }
    void addVideoInput(const MovieVideoSettings& videoSettings) override { settings = videoSettings; }
    bool startWriting() override;
    void startSession(MediaTime sourceTime) override { sessionStart = sourceTime; }
    void endSession(MediaTime sourceTime) override { sessionEnd = sourceTime; }
    bool isReadyForMoreMediaData() const override;
    bool append(PixelBufferPtr buffer, MediaTime sourceTime) override;
    int64_t appendedFrameCount() const override;
    int64_t refusedFrameCount() const override;
    // Each frame is encoded as it is appended, so at most one ever waits.
    int64_t encodedFrameCount() const override { return appendedFrameCount(); }
    int64_t mostQueuedFrameCount() const override { return appendedFrameCount() > 0 ? 1 : 0; }
    void markInputFinished() override { inputFinished = true; }
    void finishWriting() override;
    void cancelWriting() override;
    Status status() const override;
    std::optional<QString> error() const override;
    std::optional<QString> regularCopyError() const override;

private:
    QString m_path;
    mutable std::mutex m_mutex;
    Status m_status = Status::unknown;
    std::optional<QString> m_error;
    std::vector<Append> m_appends;
    int64_t m_refused = 0;
};

// Every fake writer its factory made, for tests that let the engine create its
// own movies; the engine asks for them on its threads.
class FakeMovieWriters {
public:
    // A factory that makes a new fake writer for each path and keeps it here;
    // or throws MovieWriterError while failCreation() holds a text.
    MovieWriterFactory factory();
    void failCreation(std::optional<QString> error);

    std::vector<std::shared_ptr<FakeMovieWriter>> all() const;
    // The first writer whose path ends in suffix, or null.
    std::shared_ptr<FakeMovieWriter> endingWith(const QString& suffix) const;

private:
    mutable std::mutex m_mutex;
    std::optional<QString> m_creationError;
    std::vector<std::shared_ptr<FakeMovieWriter>> m_writers;
};
