/*
 * The writer is a small state machine: startWriting() moves it to writing or failed, append()
 * takes frames only while it is writing, and finishWriting(), cancelWriting() or fail() ends it.
 * The engine's threads and the test may both call in, so the status, error and frame list change
 * under the mutex. FakeMovieWriters makes such writers on demand and keeps shared ownership, so a
 * test can inspect them after the code under test has let go.
 */
#include "fakes/FakeMovieWriter.h"

FakeMovieWriter::FakeMovieWriter(QString path)
    : m_path(std::move(path))
{
}

MovieWriterFactory FakeMovieWriter::factoryFor(std::shared_ptr<FakeMovieWriter> writer)
{
    // Each call hands out the same writer and ignores the path asked for; path() still gives the
    // one from the constructor.
    return [writer](const QString&) -> MovieWriterRef { return writer; };
}

MovieWriterFactory FakeMovieWriter::failingFactory(QString createError)
{
    return [createError](const QString&) -> MovieWriterRef { throw MovieWriterError(createError.toStdString()); };
}

std::vector<FakeMovieWriter::Append> FakeMovieWriter::appends() const
{
    std::lock_guard lock(m_mutex);
    return m_appends;
}

void FakeMovieWriter::fail(QString error)
{
    std::lock_guard lock(m_mutex);
    // From here append() returns false and finishWriting() leaves this status and error in place.
    m_status = Status::failed;
    m_error = std::move(error);
}

bool FakeMovieWriter::startWriting()
{
    std::lock_guard lock(m_mutex);
    if (!startSucceeds) {
        m_status = Status::failed;
        m_error = startError;
        return false;
    }
    m_status = Status::writing;
    return true;
}

bool FakeMovieWriter::isReadyForMoreMediaData() const
{
    std::lock_guard lock(m_mutex);
    return m_status == Status::writing && !inputFinished && ready;
}

bool FakeMovieWriter::append(PixelBufferPtr buffer, MediaTime sourceTime)
{
    std::lock_guard lock(m_mutex);
    // Out of turn rather than refused: the call fails without adding to the refused count.
    if (m_status != Status::writing || inputFinished)
        return false;
    // A frame needs a started session and a time later than the last accepted one. Times are
    // compared in the writer's own timescale, so two source times that convert to equal values
    // count as a duplicate and the second is refused.
    if (!ready || refuseAppends || !sessionStart
        || (!m_appends.empty() && sourceTime.convertedTo(timescale) <= m_appends.back().time.convertedTo(timescale))) {
        ++m_refused;
        return false;
    }
    m_appends.push_back({ std::move(buffer), sourceTime });
    return true;
}

int64_t FakeMovieWriter::appendedFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int64_t>(m_appends.size());
}

int64_t FakeMovieWriter::refusedFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

void FakeMovieWriter::finishWriting()
{
    std::lock_guard lock(m_mutex);
    ++finishCalls;
    // The call is counted, but a writer that never started, failed or was cancelled keeps its
    // status.
    if (m_status != Status::writing)
        return;
    // A movie without a single accepted frame fails even when finishSucceeds is true, and then
    // reports finishError, which may be unset.
    if (finishSucceeds && !m_appends.empty()) {
        m_status = Status::completed;
    } else {
        m_status = Status::failed;
        m_error = finishError;
    }
}

std::optional<QString> FakeMovieWriter::regularCopyError() const
{
    std::lock_guard lock(m_mutex);
    return m_status == Status::completed ? regularCopyFailure : std::nullopt;
}

void FakeMovieWriter::cancelWriting()
{
    std::lock_guard lock(m_mutex);
    ++cancelCalls;
    m_status = Status::cancelled;
}

MovieWriter::Status FakeMovieWriter::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<QString> FakeMovieWriter::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

MovieWriterFactory FakeMovieWriters::factory()
{
    // The factory keeps a bare pointer to this object, which must outlive it. The creation error
    // is looked up at each call, so failCreation() also affects factories handed out earlier.
    return [this](const QString& path) -> MovieWriterRef {
        std::lock_guard lock(m_mutex);
        if (m_creationError)
            throw MovieWriterError(m_creationError->toStdString());
        m_writers.push_back(std::make_shared<FakeMovieWriter>(path));
        return m_writers.back();
    };
}

void FakeMovieWriters::failCreation(std::optional<QString> error)
{
    std::lock_guard lock(m_mutex);
    m_creationError = std::move(error);
}

std::vector<std::shared_ptr<FakeMovieWriter>> FakeMovieWriters::all() const
{
    std::lock_guard lock(m_mutex);
    return m_writers;
}

std::shared_ptr<FakeMovieWriter> FakeMovieWriters::endingWith(const QString& suffix) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& writer : m_writers)
        if (writer->path().endsWith(suffix))
            return writer;
    return nullptr;
}
