#pragma once

#include "core/Types.h"
#include "platform/MovieWriter.h"

#include <QString>

// Names and places of a recording's files.
class RecordingFiles {
public:
    // Creates the recording's folder in directory (and the directory with its
    // parents): baseName, else baseName + " 2", " 3"… The folder itself is made
    // exclusively, so a name that exists or that another program takes
    // meanwhile moves on to the next; the folder returned is ours alone.
    // Throws CaptureError::writerFailed.
    static FilePath createUniqueFolder(const FilePath& directory, const QString& baseName);
    // Removes a folder and everything in it, without a word when it cannot.
    // Only ever called with a folder that createUniqueFolder() made for this
    // recording.
    static void removeFolder(const FilePath& folder);

    // The files of the recording in folder, named after the folder.
    static FilePath screenMovie(const FilePath& folder);
    static FilePath microphoneAudio(const FilePath& folder);
    static FilePath systemAudio(const FilePath& folder);
    static FilePath cameraMovie(const FilePath& folder, int slot, const QString& cameraName);

    // Removes what killed finishes left beside the movies of the recordings
    // in directory, and nothing else: only in a folder directly in it that
    // holds its system audio file, only beside its screen movie and its camera
    // movies. Logs each removal; returns how many there were.
    static int removeAbandonedMovieFiles(const FilePath& directory, const AbandonedMovieFilesRemover& remove);

    // A camera's name made safe as part of a file name: path and shell
    // characters and control characters become blanks, the ends are trimmed,
    // and nothing left becomes "Camera".
    static QString cameraFileComponent(const QString& name);

    // A captured length in pixels: points × scale, rounded, at least 2, even.
    static int pixelLength(double points, double scale);
};
