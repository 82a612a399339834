#pragma once

#include "platform/MovieWriter.h"

// The movie writer on FFmpeg: libx265 HEVC in a QuickTime (MOV) file.
namespace FFmpegMovieWriter {
// Opens the file for writing; throws MovieWriterError when it cannot.
MovieWriterRef create(const QString& path);
// create(), as a factory.
MovieWriterFactory factory();
// An AbandonedMovieFilesRemover: the hidden regular copy of a movie whose
// finish was killed.
bool removeAbandonedFiles(const QString& movie);
}
