#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct AVDictionary;
struct AVFormatContext;

// A movie is written as a fragmented QuickTime file, so that what was written
// stays playable if the process dies, and becomes a regular one at the end,
// which is what editors expect.
namespace FragmentedMovie {
// Adds the muxer options of the fragmented file: the index first, then a
// fragment at each key frame and at least every second.
void addMuxerOptions(AVDictionary** options);
// Writes a movie's trailer and closes its file: the first FFmpeg error of the
// two (the file's own write errors included), or 0.
int writeTrailerAndClose(AVFormatContext* format);
// Stream-copies the one video track of a fragmented movie into a regular,
// unfragmented movie with the same track time scale and codec tag, whose
// last frame lasts to end (in the track's time base) when that is after it.
// Returns the description of a failure; the destination may then be incomplete.
std::optional<QString> remux(const QString& fragmented, const QString& regular, int64_t end);
// Replaces a complete fragmented movie by its regular copy so that a power
// loss leaves one of the two whole: the copy, made beside it under a hidden
// name and locked while it is made, is flushed to the disk, renamed over the
// movie, and the folder flushed. Returns the description of a failure; the
// fragmented movie is then left as it was and the copy removed.
std::optional<QString> makeRegular(const QString& movie, int64_t end);
// Removes the copy of movie that makeRegular() left when its process died:
// a regular file, beside the regular file movie, and locked by no copy being
// made now. Returns whether it removed one.
bool removeAbandonedCopy(const QString& movie);
}
