#pragma once

#include "core/VKText.h"

#include <QStringList>

#include <optional>

// What a stop tells the user about a recording's files, as one banner: what
// failed (the stop itself, the export of the transcript), then the camera
// files, what went wrong while it ran, and the files that are not on disk.
// One never hides another.
struct StopReport {
    std::optional<VKText> stopFailure;
    std::optional<VKText> exportFailure;
    std::optional<VKText> cameraWarning;
    std::optional<VKText> problems;
    // The names of the recording's files that are missing or empty.
    QStringList filesNotSaved;

    // A file was not saved as it should have been.
    bool failed() const;
    // Nothing when there is nothing to tell.
    std::optional<VKText> banner() const;

    // The prefix of a failed saving.
    static VKText savingFailed();
};
