#include "engine/VideoSink.h"

VideoSink::VideoSink(RecordingSessionRef session)
    : m_session(std::move(session))
    , m_queue(std::make_unique<SerialQueue>("Velkor.video"))
{
}

void VideoSink::didOutputScreenSample(const ScreenSamplePtr& sample)
{
    if (m_finished || !sample || !sample->valid)
        return;
    if (sample->status != FrameStatus::complete || !sample->pixelBuffer)
        return;
    MovieWriter& writer = *m_session->writer;
    if (writer.status() == MovieWriter::Status::failed && m_t0Time && !m_writerFailureNoted && sample->presentationTime) {
        // The first frame the writer can no longer take tells when it failed.
        m_writerFailureNoted = true;
        m_session->problems.note({ RecordingProblem::Kind::writerFailed, audioPosition(*sample->presentationTime),
                                   writer.error().value_or(QString()) });
    }
    if (writer.status() != MovieWriter::Status::writing || !sample->presentationTime)
        return;

    // Every clock of this system counts CLOCK_MONOTONIC, so a time on the
    // stream's clock is already a time on the audio clock.
    const MediaTime t = *sample->presentationTime;
    const int64_t pos = audioPosition(t);
    if (pos >= m_session->stopPos.load())
        return;

    MediaTime movieTime { 0, MovieWriter::timescale };
    if (!m_t0Time) {
        writer.startSession(movieTime);
        m_t0Time = t;
        m_session->setT0Time(t);
        m_session->t0Pos.store(pos);
    } else {
        const MediaTime t0 = m_t0Time->convertedTo(t.timescale);
        movieTime = MediaTime { t.value - t0.value, t.timescale };
    }

    if (m_lastTime && movieTime <= *m_lastTime)
        return;
    // append() refuses a frame the input is not ready for, and counts it.
    if (!writer.append(sample->pixelBuffer, movieTime))
        return;
    m_lastTime = movieTime;
}

void VideoSink::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    MovieWriter& writer = *m_session->writer;
    if (!m_t0Time || writer.status() != MovieWriter::Status::writing)
        return;
    writer.markInputFinished();
    // The last frame lasts to the stop, as the sound and the camera movies do.
    const int64_t stopPos = m_session->stopPos.load();
    if (stopPos != RecordingSession::noStopPosition) {
        const MediaTime end = MediaTime { stopPos, MovieWriter::timescale }.convertedTo(m_t0Time->timescale);
        writer.endSession({ end.value - m_t0Time->value, m_t0Time->timescale });
    }
}

void VideoSink::streamDidStop(StreamOutputType, const PlatformError& error)
{
    // Only the screen part of its stream is added, so any stop is the screen's.
    m_session->problems.note({ RecordingProblem::Kind::screenStopped, audioPosition(m_session->audioClock->now()),
                               error.description() });
}
