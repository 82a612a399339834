/*
 * Keeps the file gapless by bringing every write to m_written: overlap is cut off, missing frames
 * become silence, and flush() appends the rest block by block. After the first error write() does
 * nothing, but close() still closes the file.
 */
#include "engine/WavTrack.h"
#include "platform/logging/LogCategories.h"

#include <QFileInfo>

#include <algorithm>

namespace {
// One block long, because flush() is never asked for more silence at once.
const float silence[WavTrack::blockFrames] = {};
}

WavTrack::WavTrack(FilePath url, int channels, FailureHandler onFailure)
    : m_url(std::move(url))
    , m_channels(channels)
    , m_file(std::make_unique<WavFile>(m_url, channels))
    , m_onFailure(std::move(onFailure))
{
}

void WavTrack::write(const float* left, const float* right, int64_t count, int64_t at)
{
    if (!m_file || m_error || count <= 0)
        return;
    // With 1,000 frames written, 480 frames for position 800 overlap by 200, so the last 280 are
    // appended at 1,000.
    if (at < m_written) {
        const int64_t overlap = m_written - at;
        if (overlap >= count)
            return;
        left += overlap;
        if (right)
            right += overlap;
        count -= overlap;
        at = m_written;
    }
    // Noted before the silence is written, so the count covers the whole gap even if an append
    // fails.
    if (m_written < at)
        noteGap(m_written, at);
    while (m_written < at) {
        if (!flush(silence, silence, std::min(at - m_written, blockFrames)))
            return;
    }
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(count - done, blockFrames);
        if (!flush(left + done, right ? right + done : nullptr, n))
            return;
        done += n;
    }
}

void WavTrack::noteGap(int64_t from, int64_t to)
{
    if (to <= from)
        return;
    // Gaps 0..480 and 480..960 count as one of 960 frames; the initial −1 makes a gap at 0 count
    // as new.
    if (from != m_gapEnd)
        ++m_gaps;
    m_gapFrames += to - from;
    m_gapEnd = to;
}

bool WavTrack::flush(const float* left, const float* right, int64_t frames)
{
    if (const auto failure = m_file->append(left, right, frames)) {
        fail(*failure);
        return false;
    }
    // Advances only after a successful append, so a failure reports the frames before it.
    m_written += frames;
    return true;
}

QString WavTrack::failureText(const FilePath& url, const QString& description)
{
    return QFileInfo(url).fileName() + QStringLiteral("：") + description;
}

void WavTrack::fail(const QString& description)
{
    if (m_error)
        return;
    // Set before the handler runs, so error() already answers inside it.
    m_error = failureText(m_url, description);
    if (m_onFailure)
        m_onFailure(*m_error, m_written);
}

void WavTrack::close()
{
    if (!m_file)
        return;
    // Goes through fail(), so the handler can still be called from here.
    if (const auto failure = m_file->close())
        fail(*failure);
    m_file.reset();
    qCInfo(engineLog).noquote() << QStringLiteral("%1 closed: %2 frames, gaps without sound: %3 (%4 frames)%5")
                                       .arg(QFileInfo(m_url).fileName())
                                       .arg(m_written)
                                       .arg(m_gaps)
                                       .arg(m_gapFrames)
                                       .arg(m_error ? QStringLiteral("; failed: ") + *m_error : QString());
}
