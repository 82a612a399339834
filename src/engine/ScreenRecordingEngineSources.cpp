/*
 * Lists what can be recorded, checks permissions and keeps the audio pipeline that monitoring and
 * recordings share. The listing coroutines send their system calls to a pool thread and build the
 * result after the await, so they touch no engine state beyond the platform's pointers. The
 * pipeline and monitoring functions work on the control thread's fields instead.
 * ensureAudioPipeline serves both a monitoring start and a recording start; while a recording is
 * in progress, the monitoring operations only change the flag that tells whether audio is still
 * wanted.
 */
#include "engine/AudioPipeline.h"
#include "engine/CameraCapture.h"
#include "engine/CaptureError.h"
#include "engine/RecordingFiles.h"
#include "engine/ScreenRecordingEngine.h"

#include "platform/icu/LocalizedStandardCompare.h"
#include "platform/threading/PromiseRunner.h"

#include <QCoroFuture>
#include <QFuture>
#include <QThreadPool>

#include <algorithm>
#include <set>
#include <unistd.h>

namespace {
// Only spaces and tabs count as blank. An empty title is blank too, since the loop then finds
// nothing to object to.
bool blankAfterTrimming(const QString& title)
{
    for (const QChar c : title)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

// Both answers of one pool job, so that a listing goes to the pool once; names is keyed by display
// ID.
struct ScreenListing {
    ShareableContent content;
    std::map<uint32_t, QString> names;
};

// The system's answers come on a pool thread: a slow X server, a hung sound
// server, camera driver or disk must not freeze the window that asked. A promise
// keeps the error's own type for the awaiter.
template <class F>
auto onPoolThread(F work)
{
    return runPromised([](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); },
                       std::move(work));
}
}

namespace {
void checkScreenAccess(PermissionBroker& permissions)
{
    if (permissions.preflightScreenCaptureAccess())
        return;
    // The request's answer is not looked at: this call fails either way, and a later one passes as
    // soon as the preflight does.
    permissions.requestScreenCaptureAccess();
    throw CaptureError::screenPermission();
}
}

void ScreenRecordingEngine::checkScreenRecordingAccess()
{
    checkScreenAccess(*m_platform.permissions);
}

QString ScreenRecordingEngine::desktopChoiceTargetID(uint32_t choiceID)
{
    return CaptureTarget::desktopChoiceID(choiceID);
}

VKText ScreenRecordingEngine::displayTitle(int index, const std::optional<QString>& name, int width, int height)
{
    // People count from 1: index 0 with 1920 and 1080 gives "1" and "1920×1080".
    const QString n = QString::number(index + 1);
    const QString size = QString::number(width) + QStringLiteral("×") + QString::number(height);
    return CaptureTexts::entireDisplay(n, name, size);
}

bool ScreenRecordingEngine::windowPrecedes(const ShareableWindow& a, const ShareableWindow& b)
{
    const QString appA = a.owningApplication ? a.owningApplication->applicationName : QString();
    const QString appB = b.owningApplication ? b.owningApplication->applicationName : QString();
    // Names that differ only in how their characters are composed count as one application, so its
    // windows are sorted together by title. A window without an application sorts under an empty
    // name.
    if (canonicallyEqual(appA, appB))
        return localizedStandardCompare(a.title.value_or(QString()), b.title.value_or(QString())) < 0;
    return localizedStandardCompare(appA, appB) < 0;
}

QFuture<void> ScreenRecordingEngine::removeAbandonedMovieFiles(const FilePath& directory) const
{
    // The job holds its own copies of the directory and the function, and so needs nothing of the
    // engine once it is queued. Without a function the future simply finishes.
    return onPoolThread([directory, remove = m_platform.removeAbandonedMovieFiles] {
        if (remove)
            RecordingFiles::removeAbandonedMovieFiles(directory, remove);
    });
}

QCoro::Task<QList<CaptureTarget>> ScreenRecordingEngine::availableTargets()
{
    // The access check too: on Wayland it asks the desktop's portal over D-Bus,
    // which a hung portal answers only at the call's time limit.
    QFuture<ScreenListing> pending = onPoolThread([permissions = m_platform.permissions, capture = m_platform.capture] {
        // The check comes first, so without access nothing is listed and the permission error is
        // what the awaiting code gets.
        checkScreenAccess(*permissions);
        ScreenListing listing;
        listing.content = capture->shareableContent(true, true);
        listing.names = capture->screenNames();
        return listing;
    });
    ScreenListing listing;
    try {
        listing = co_await pending;
    } catch (...) {
        throw CaptureError::mapped(std::current_exception());
    }
    const ShareableContent& content = listing.content;
    const std::map<uint32_t, QString>& names = listing.names;

    QList<CaptureTarget> targets;
    // Where the desktop chooses, in its own dialog, its dialog comes first.
    for (const ShareableDesktopChoice& choice : content.desktopChoices) {
        const VKText title = choice.choiceID == 0
            ? CaptureTexts::desktopDialog()
            : CaptureTexts::earlierDesktopChoice(choice.window, QString::number(choice.width) + QStringLiteral("×")
                                                                    + QString::number(choice.height));
        targets.append({ desktopChoiceTargetID(choice.choiceID),
                         choice.window ? CaptureTarget::Kind::window : CaptureTarget::Kind::display, choice.choiceID, title });
    }
    int index = 0;
    for (const ShareableDisplay& display : content.displays) {
        const auto found = names.find(display.displayID);
        const std::optional<QString> name = found == names.end() ? std::nullopt : std::optional(found->second);
        // The title shows pixels, not points: a width of 1440 at scale 2 becomes 2880. Fractions
        // are cut off, so 1366 at scale 1.25 becomes 1707.
        const double scale = ContentFilter::display(display).pointPixelScale();
        const int width = int(display.width * scale);
        const int height = int(display.height * scale);
        targets.append({ QStringLiteral("display-") + QString::number(display.displayID), CaptureTarget::Kind::display,
                         display.displayID, displayTitle(index, name, width, height) });
        // Counts displays only, so desktop choices listed before them do not shift their numbers.
        ++index;
    }

    const pid_t ownProcess = getpid();
    std::vector<ShareableWindow> windows;
    for (const ShareableWindow& window : content.windows) {
        // The app's own windows are left out, and so are those whose application is unknown; the
        // title built below relies on owningApplication being set.
        if (!window.owningApplication || window.owningApplication->processID == ownProcess)
            continue;
        if (window.windowLayer != 0)
            continue;
        if (!window.title || blankAfterTrimming(*window.title))
            continue;
        // A window of exactly 120 by 80 stays; one of 119 by 80 is dropped.
        if (window.frame.width < 120 || window.frame.height < 80)
            continue;
        windows.push_back(window);
    }
    // Stable, so windows of one application with equal titles keep the order in which the system
    // listed them.
    std::stable_sort(windows.begin(), windows.end(), &ScreenRecordingEngine::windowPrecedes);
    for (const ShareableWindow& window : windows) {
        const QString title = window.owningApplication->applicationName + QStringLiteral(" — ") + window.title.value_or(QString());
        // Names from other programs are not translated, so the three languages get the same text.
        targets.append({ QStringLiteral("window-") + QString::number(window.windowID), CaptureTarget::Kind::window, window.windowID, { title, title, title } });
    }
    co_return targets;
}

QCoro::Task<QList<MicrophoneDevice>> ScreenRecordingEngine::availableMicrophones()
{
    QFuture<std::vector<MicrophoneInfo>> pending = onPoolThread([capture = m_platform.capture] { return capture->microphones(); });
    const std::vector<MicrophoneInfo> devices = co_await pending;
    QList<MicrophoneDevice> microphones;
    std::set<QString> seen;
    for (const MicrophoneInfo& device : devices) {
        // The first device with an ID wins and the system's order is kept; the set only remembers
        // which IDs were seen.
        if (!seen.insert(device.uniqueID).second)
            continue;
        microphones.append({ device.uniqueID, device.localizedName });
    }
    co_return microphones;
}

QCoro::Task<QList<CameraDevice>> ScreenRecordingEngine::availableCameras()
{
    // A platform without cameras gives an empty list, not an error.
    if (!m_platform.cameras)
        co_return QList<CameraDevice> {};
    QFuture<QList<CameraDevice>> pending = onPoolThread([cameras = m_platform.cameras] {
        QList<CameraDevice> devices;
        for (const CameraDeviceInfo& device : CameraCapture::videoDevices(*cameras))
            devices.push_back({ device.uniqueID, device.name });
        return devices;
    });
    QList<CameraDevice> devices = co_await pending;
    co_return devices;
}

namespace {
// Asks when never asked; every check reads the current state.
bool permitted(PermissionBroker& permissions, PermissionBroker::MediaType type)
{
    switch (permissions.authorizationStatus(type)) {
    case PermissionBroker::Status::authorized:
        return true;
    case PermissionBroker::Status::notDetermined:
        return permissions.requestAccess(type);
    case PermissionBroker::Status::denied:
    case PermissionBroker::Status::restricted:
        return false;
    }
    // Reached only by a value outside the enumerators above, which counts as a refusal.
    return false;
}
}

void ScreenRecordingEngine::ensureCameraPermission()
{
    if (!permitted(*m_platform.permissions, PermissionBroker::MediaType::video))
        throw CaptureError::cameraPermission();
}

void ScreenRecordingEngine::ensureMicrophonePermission()
{
    if (!permitted(*m_platform.permissions, PermissionBroker::MediaType::audio))
        throw CaptureError::microphonePermission();
}

void ScreenRecordingEngine::ensureAudioPipeline(const std::optional<QString>& microphoneID)
{
    // A pipeline whose stream stopped by itself would only record silence.
    if (m_pipeline && m_pipeline->microphoneID() == microphoneID && !m_pipeline->stoppedByItself())
        return;
    // The old pipeline is stopped before anything is checked. If a check or the new start then
    // throws, m_pipeline stays empty and the next call builds from scratch.
    if (m_pipeline) {
        const auto old = std::move(m_pipeline);
        old->stop();
    }
    checkScreenRecordingAccess();
    // System audio alone must not ask for the microphone.
    if (microphoneID)
        ensureMicrophonePermission();
    ShareableContent content;
    try {
        content = m_platform.capture->shareableContent(true, true);
    } catch (...) {
        throw CaptureError::mapped(std::current_exception());
    }
    // Desktop choices alone are enough: the pipeline is then started without a display.
    if (content.displays.empty() && content.desktopChoices.empty())
        throw CaptureError::noDisplay();
    std::vector<ShareableApplication> ownApplications;
    const pid_t ownProcess = getpid();
    for (const ShareableApplication& application : content.applications)
        if (application.processID == ownProcess)
            ownApplications.push_back(application);

    const Callbacks installed = callbacks();
    auto pipeline = std::make_shared<AudioPipeline>(microphoneID, installed.onLevels, installed.onMixedAudio);
    // Set before the start, so that a loss right after it is not missed. The handler only queues
    // audioLost on the control thread, which is busy here, so by the time that runs m_pipeline is
    // already set.
    watchAudioLosses(pipeline);
    const std::optional<ShareableDisplay> display
        = content.displays.empty() ? std::nullopt : std::optional(content.displays.front());
    pipeline->start(*m_platform.capture, display, std::move(ownApplications));
    // Stored only after a start that did not throw, so m_pipeline never holds a pipeline that
    // failed to start.
    m_pipeline = std::move(pipeline);
}

void ScreenRecordingEngine::startMonitoringInternal(const std::optional<QString>& microphoneID)
{
    m_control->expectCurrent(__func__);
    // Noted even during a recording, whose audio keeps its own microphone: the request then only
    // decides whether the pipeline outlives the recording.
    m_monitoringRequested = true;
    if (m_session)
        return;
    ensureAudioPipeline(microphoneID);
}

void ScreenRecordingEngine::stopMonitoringInternal()
{
    m_control->expectCurrent(__func__);
    m_monitoringRequested = false;
    // A recording still needs the pipeline, so only the flag is cleared then. A second stop finds
    // no pipeline and does nothing.
    if (m_session || !m_pipeline)
        return;
    const auto old = std::move(m_pipeline);
    old->stop();
}
