#pragma once

#include "core/VKText.h"
#include "engine/RecordingProblems.h"

#include <QString>

#include <exception>
#include <optional>
#include <vector>

// The engine's one error type. Every failure the engine reports to the model is
// one of these, raised by the engine or converted from a platform error.
class CaptureError final : public VKLocalizedError {
public:
    enum class Kind {
        targetNotFound,
        writerFailed,
        audioFileFailed,
        streamFailed,
        cameraFailed,
        cameraFileFailed,
        screenPermission,
        microphonePermission,
        noDisplay,
        noVideoFrames,
        notRecording,
        alreadyRecording,
        cameraPermission,
        screenChoiceCancelled,
    };

    // The target's id stands in for its title in the log.
    static CaptureError targetNotFound(VKText title, QString targetID)
    {
        CaptureError error { Kind::targetNotFound, {}, std::move(title) };
        error.m_targetID = std::move(targetID);
        return error;
    }
    static CaptureError writerFailed(VKText detail) { return { Kind::writerFailed, {}, std::move(detail) }; }
    // After the screen movie was saved, or after it too was cut short.
    static CaptureError audioFileFailed(VKText detail, bool videoSaved = true)
    {
        CaptureError error { Kind::audioFileFailed, {}, std::move(detail) };
        error.m_videoSaved = videoSaved;
        return error;
    }
    static CaptureError streamFailed(VKText detail) { return { Kind::streamFailed, {}, std::move(detail) }; }
    static CaptureError cameraFailed(QString name, VKText detail) { return { Kind::cameraFailed, std::move(name), std::move(detail) }; }
    static CaptureError cameraFileFailed(VKText detail) { return { Kind::cameraFileFailed, {}, std::move(detail) }; }
    static CaptureError screenPermission() { return { Kind::screenPermission, {}, {} }; }
    static CaptureError microphonePermission() { return { Kind::microphonePermission, {}, {} }; }
    static CaptureError noDisplay() { return { Kind::noDisplay, {}, {} }; }
    static CaptureError noVideoFrames() { return { Kind::noVideoFrames, {}, {} }; }
    static CaptureError notRecording() { return { Kind::notRecording, {}, {} }; }
    static CaptureError alreadyRecording() { return { Kind::alreadyRecording, {}, {} }; }
    static CaptureError cameraPermission() { return { Kind::cameraPermission, {}, {} }; }
    static CaptureError screenChoiceCancelled() { return { Kind::screenChoiceCancelled, {}, {} }; }

    // A detail holding a platform error's description in all three languages.
    static VKText detail(const QString& description) { return { description, description, description }; }

    // Any failure as a CaptureError: one passes unchanged, the screen capture's
    // refusal for lack of access becomes screenPermission, the user's cancel in
    // the desktop's dialog screenChoiceCancelled, anything else streamFailed
    // with its description.
    static CaptureError mapped(std::exception_ptr error);

    Kind kind() const { return m_kind; }
    // The title, detail or camera detail; empty for the cases without payload.
    const VKText& payload() const { return m_payload; }
    const QString& cameraName() const { return m_cameraName; }

    // Built anew on every call.
    VKText text() const override;
    // The field of the interface language saved now.
    QString errorDescription() const;
    // A window is named by its target's id, never by its title.
    QString loggedText() const override;

private:
    CaptureError(Kind kind, QString cameraName, VKText payload)
        : m_kind(kind)
        , m_cameraName(std::move(cameraName))
        , m_payload(std::move(payload))
    {
    }

    Kind m_kind;
    QString m_cameraName;
    VKText m_payload;
    QString m_targetID;
    bool m_videoSaved = true;
};

// The engine's other texts: the details it gives its errors, and the titles of
// what it can record.
namespace CaptureTexts {
VKText cameraInputFailed();
VKText cameraOutputFailed();
VKText cameraNotFound();
VKText folderFailed(const QString& description);
VKText videoTrackFailed();
VKText writeStartFailed();
VKText writerStateUnexpected();
VKText writeFinishFailed();
// A sound server that took no connection, and what to start.
VKText soundServerUnreachable(const QString& description);
VKText audioStreamNotStarted();

// How a camera is named in warnings: its name and its slot.
QString cameraLabel(const QString& name, int slot);

// A display's title; number counts from 1, size is "width×height".
VKText entireDisplay(const QString& number, const std::optional<QString>& name, const QString& size);
// Where the desktop chooses: its dialog, and a choice made there before.
VKText desktopDialog();
VKText earlierDesktopChoice(bool window, const QString& size);
// A kept choice that the desktop would not start again as it was.
VKText keptChoiceLost(bool window);
}
// One problem's line of the warning below, with its time from t0.
VKText recordingProblemLine(const RecordingProblem& problem, int64_t t0);
// The one warning for what went wrong while a recording ran, one line per
// problem with its time from time zero (t0, a position on the same clock), in
// the order they happened; nothing when nothing did.
std::optional<VKText> recordingProblemsWarning(const std::vector<RecordingProblem>& problems, int64_t t0);
// The same lines while the recording still runs, under a heading that says so.
VKText recordingProblemsSoFar(const std::vector<RecordingProblem>& problems, int64_t t0);
