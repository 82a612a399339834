#pragma once

#include "core/VKText.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

// File locations are absolute paths.
using FilePath = QString;

struct TranscriptSegment {
    QUuid id;
    double start = 0;
    double end = 0;
    QString original;
    std::optional<QString> english;
    std::optional<QString> japanese;

    bool operator==(const TranscriptSegment&) const = default;
};

// A linear stereo peak level, 0 to 1. A NaN component is never equal.
struct ChannelLevel {
    float left = 0;
    float right = 0;

    bool operator==(const ChannelLevel&) const = default;
};

struct CameraDevice {
    QString id;
    QString name;

    bool operator==(const CameraDevice&) const = default;
};

struct MicrophoneDevice {
    QString id;
    QString name;

    bool operator==(const MicrophoneDevice&) const = default;
};

struct CaptureTarget {
    enum class Kind { display,
                      window };

    QString id;
    Kind kind = Kind::display;
    uint32_t nativeID = 0;
    VKText title;

    // The id of what the desktop chooses in its own dialog (Wayland): the dialog
    // itself (0), or a choice made there before.
    static QString desktopChoiceID(uint32_t choiceID) { return QStringLiteral("desktop-choice-") + QString::number(choiceID); }
    bool isDesktopChoice() const { return id.startsWith(QStringLiteral("desktop-choice-")); }

    bool operator==(const CaptureTarget&) const = default;
};

struct CameraSelection {
    int slot = 0;
    QString deviceID;
    QString name;
    bool flipHorizontal = false;
    bool flipVertical = false;

    bool operator==(const CameraSelection&) const = default;
};

struct RecordingConfig {
    CaptureTarget target;
    std::optional<QString> microphoneID;
    FilePath outputDirectory;
    QString baseName;
    QList<CameraSelection> cameras;
};

struct RecordingOutput {
    FilePath folder;
    FilePath video;
    std::optional<FilePath> microphone;
    FilePath system;
    QList<FilePath> cameras;
    std::optional<VKText> cameraWarning;
    // What went wrong while the recording ran (audio lost, a camera or the
    // screen capture that stopped, a writer that failed), with the times.
    std::optional<VKText> problemsWarning;

    // video, cameras in order, microphone when present, system.
    QList<FilePath> allFiles() const
    {
        QList<FilePath> files { video };
        files += cameras;
        if (microphone)
            files << *microphone;
        files << system;
        return files;
    }
};

struct Translation {
    QString english;
    QString japanese;

    bool operator==(const Translation&) const = default;
};

size_t qHash(const CameraDevice& device, size_t seed = 0);
size_t qHash(const MicrophoneDevice& device, size_t seed = 0);
size_t qHash(const CaptureTarget& target, size_t seed = 0);
size_t qHash(const CameraSelection& selection, size_t seed = 0);
