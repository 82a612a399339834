#pragma once

#include "core/Types.h"
#include "engine/RecordingProblems.h"
#include "platform/MovieWriter.h"
#include "platform/threading/Guarded.h"
#include "platform/threading/MediaClock.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

class WavTrack;

// One recording: the screen movie's writer, the locations of all its files, the
// two WAV tracks, and the clock and positions that every writer of the
// recording shares. Positions are 48 kHz sample indices on audioClock.
//
// Shared (std::shared_ptr) by the engine, the mixer, the screen sink and the
// camera recordings. t0Pos is written once by the sink ("Velkor.video") and
// read by the mixer; stopPos is written once by the stop and read by everyone.
// The WAV tracks belong to the mixer on "Velkor.audio" while it is attached;
// the stop opens and closes them on the control thread only once the mixer has
// let go of the session (its stopMixing() finished) or when there is no audio
// pipeline.
class RecordingSession {
public:
    static constexpr int64_t unsetPosition = std::numeric_limits<int64_t>::min();
    static constexpr int64_t noStopPosition = std::numeric_limits<int64_t>::max();

    // Creates the screen movie's writer with the screen settings and starts
    // writing. Throws CaptureError::writerFailed when the writer cannot be
    // created, take the video track or start.
    RecordingSession(FilePath folder, FilePath url, std::optional<FilePath> micURL, FilePath sysURL, int width,
                     int height, std::shared_ptr<const MediaClock> clock, const MovieWriterFactory& makeWriter);
    ~RecordingSession();

    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    // The screen movie's settings for a target of width × height pixels.
    static MovieVideoSettings screenMovieSettings(int width, int height);
    // 0.06 bit per pixel at 60 frames per second, limited to 8 to 80 Mbit/s.
    static int64_t averageBitRate(int width, int height);

    const FilePath folder;
    const FilePath url;
    const std::optional<FilePath> micURL;
    const FilePath sysURL;
    // The screen movie: its video track and pixel-buffer input are the writer's own.
    const MovieWriterRef writer;
    const std::shared_ptr<const MediaClock> audioClock;

    std::atomic<int64_t> t0Pos { unsetPosition };
    std::atomic<int64_t> stopPos { noStopPosition };

    std::optional<MediaTime> t0Time() const;
    void setT0Time(MediaTime time);
    std::optional<QString> audioError() const;

    // On the audio queue before each write; does its work once. A track that
    // cannot be made leaves audioError set; without the system track no
    // microphone track is tried.
    void openTracks(int micChannels);
    // Closes and drops both tracks, keeping the first track error as audioError.
    void closeTracks();

    // What went wrong while it ran; noted from any thread.
    RecordingProblems problems { t0Pos };

    bool tracksOpened = false;
    std::unique_ptr<WavTrack> micTrack;
    std::unique_ptr<WavTrack> sysTrack;

private:
    void setAudioErrorIfUnset(const QString& error);
    // A WAV file that cannot be made or written any further: the first such
    // failure is the audio error, and each is a problem of the recording.
    void audioFileFailed(const QString& failure, int64_t written);

    Guarded<std::optional<MediaTime>> m_t0Time;
    Guarded<std::optional<QString>> m_audioError;
};

using RecordingSessionRef = std::shared_ptr<RecordingSession>;
