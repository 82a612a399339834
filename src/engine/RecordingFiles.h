#pragma once

#include "core/Types.h"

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

    // A camera's name made safe as part of a file name: path and shell
    // characters and control characters become blanks, the ends are trimmed,
    // and nothing left becomes "Camera".
    static QString cameraFileComponent(const QString& name);

    // A captured length in pixels: points × scale, rounded, at least 2, even.
    static int pixelLength(double points, double scale);
};
