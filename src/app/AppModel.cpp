/*
 * Holds the state of a recording application and drives the recording engine, transcriber,
 * translator and subtitle exporter with it. Service callbacks arrive on other threads and, apart
 * from the mixed audio, are posted to the GUI thread, where setters compare, store and emit. A
 * recording moves the phase from idle through preparing, recording and finishing back to idle, and
 * many methods look at the phase to decide whether they may act. Finished sentences enter a queue
 * that is translated one at a time; their text is saved beside the movie during the recording,
 * exported at the stop and written again after later edits. Coroutines that outlast an await test
 * a QPointer before they touch the model again.
 */
#include "app/AppModel.h"

#include "app/LiveTranscriptSaver.h"
#include "app/StopReport.h"

#include "core/FireAndForget.h"
#include "platform/logging/LogCategories.h"
#include "platform/settings/Defaults.h"

#include <QCoroFuture>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <coroutine>
#include <filesystem>

using namespace std::chrono_literals;

namespace {

// The three literals are Chinese, English and Japanese, in that order. The prefixes end in a colon
// because an error's text follows; the English one also needs its trailing space, since
// showFailure() joins prefix.en and the error for the log without adding one.
const VKText screensListFailed { QStringLiteral("無法取得螢幕清單："), QStringLiteral("Could not get the list of screens: "),
                                 QStringLiteral("画面の一覧を取得できませんでした：") };
const VKText monitoringFailed { QStringLiteral("無法啟動聲音監聽："), QStringLiteral("Could not start audio monitoring: "),
                                QStringLiteral("音声モニタリングを開始できませんでした：") };
const VKText cameraFailed { QStringLiteral("無法啟動攝影機："), QStringLiteral("Could not start the camera: "),
                            QStringLiteral("カメラを開始できませんでした：") };
// A whole sentence rather than a prefix: startRecording() shows it alone or as a line above the
// reason why the targets could not be listed.
const VKText noTargetChosen { QStringLiteral("請先選擇要錄的螢幕或視窗。"),
                              QStringLiteral("Choose a screen or window to record first."),
                              QStringLiteral("収録する画面またはウインドウを先に選択してください。") };
const VKText startFailed { QStringLiteral("無法開始錄影："), QStringLiteral("Could not start recording: "),
                           QStringLiteral("収録を開始できませんでした：") };
const VKText savingFailed = StopReport::savingFailed();
const VKText translationFailed { QStringLiteral("翻譯失敗："), QStringLiteral("Translation failed: "),
                                 QStringLiteral("翻訳に失敗しました：") };
const VKText resaveFailed { QStringLiteral("更新字幕檔時發生錯誤："), QStringLiteral("Could not update the subtitle files: "),
                            QStringLiteral("字幕ファイルを更新できませんでした：") };

// Put before each setting's name by defaultsString(), setDefaultsValue() and the direct reads.
// Changing it makes the settings saved so far unreachable.
const QString keyPrefix = QStringLiteral("Velkor.");
const QString defaultLocaleID = QStringLiteral("zh-TW");
// Slots are numbered from 1, so the saved keys run from cam1 to cam3, while positions in
// m_cameraSlots start at 0.
constexpr int slotCount = 3;
// The stop waits at most this long for translations. With the poll interval below that is about
// 300 looks at the queue.
constexpr auto translationWaitLimit = 60s;
constexpr auto translationPollInterval = 200ms;
constexpr auto liveTranscriptSaveInterval = 2s;

// Builds the name without the common prefix: slot 2 and "FlipH" give "cam2FlipH", stored as
// "Velkor.cam2FlipH".
QString cameraKey(int slot, const char* field)
{
    return QStringLiteral("cam%1%2").arg(slot).arg(QLatin1String(field));
}

// Takes the first location that is not empty: desktop, then home, then the temporary folder. It
// does not test that the folder exists; startRecording() creates the output folder when it needs
// it.
FilePath desktopFolder()
{
    for (const QString& folder : { QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), QDir::homePath() })
        if (!folder.isEmpty())
            return folder;
    return QDir::tempPath();
}

// Runs fn on the GUI thread after the events already posted, unless the model
// is gone by then. The guard is only tested there: a QPointer must not be
// dereferenced off its object's thread.
void postToModel(const QPointer<AppModel>& model, std::function<void(AppModel&)> fn)
{
    // The application is the receiver, not the model, so the lambda can be posted without touching
    // the model from a foreign thread and still runs when the model is gone, where the guard then
    // skips fn.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [model, fn = std::move(fn)] {
            if (model)
                fn(*model);
        },
        Qt::QueuedConnection);
}

// Resumes the awaiting coroutine after the events already posted to the GUI
// thread, the callbacks' among them (postToModel posts to the same queue).
struct PassThroughEventLoop {
    // Suspends even when nothing is waiting, because the point is to go to the back of the event
    // queue. Answering true would resume at once, ahead of the events posted before.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        // Qt delivers queued calls to one receiver in the order they were posted. The resume
        // therefore runs after each postToModel() call made before it, as both post to the
        // application object.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

PassThroughEventLoop passThroughEventLoop() { return {}; }

}

// Fills the fields directly instead of through the setters, so building the model emits nothing,
// writes no setting back and starts no monitoring. Work that has to wait for the services is left
// to bootstrap().
AppModel::AppModel(std::shared_ptr<RecordingEngine> engine, std::shared_ptr<TranscriptionService> transcriber,
                   std::shared_ptr<TranslationService> translator, std::shared_ptr<SubtitleExporter> exporter,
                   std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent)
    , m_language(VKLanguages::current())
    , m_clock(std::move(clock))
    , m_exporter(std::move(exporter))
    , m_liveSaver(std::make_unique<LiveTranscriptSaver>(m_exporter))
    , m_translator(std::move(translator))
    , m_transcriber(std::move(transcriber))
    , m_engine(std::move(engine))
{
    m_selectedMicrophoneID = defaultsString(QStringLiteral("micID"));
    for (int slot = 1; slot <= slotCount; ++slot)
        m_cameraSlots << loadCameraSlot(slot);
    // The default covers a missing setting only. A saved locale that the transcriber does not
    // offer is replaced later, in bootstrap().
    m_selectedLocaleID = defaultsString(QStringLiteral("localeID")).value_or(defaultLocaleID);
    // An empty saved path would mean the working folder; treat it as not chosen.
    const auto savedFolder = defaultsString(QStringLiteral("outputDir"));
    m_outputDirectory = savedFolder && !savedFolder->isEmpty() ? QDir(*savedFolder).absolutePath() : desktopFolder();

    removeLegacyDefaults();
    installServiceCallbacks();
}

// Defined here because deleting the LiveTranscriptSaver held by the unique_ptr needs its complete
// type, which this file includes.
AppModel::~AppModel() = default;

// MARK: - Setter rule

template <class T>
bool AppModel::assign(T& field, T value, void (AppModel::*changed)())
{
    // Negated ==, so a NaN level counts as a change.
    const bool differs = !(field == value);
    // The comparison has to come before this move, and the move before the signal, so that a slot
    // reading the property already gets the new value.
    field = std::move(value);
    if (differs)
        emit(this->*changed)();
    // Lets a setter tie further work to a real change, as setLanguage() does with saving and
    // setSelectedMicrophoneID() with restarting the monitoring.
    return differs;
}

// Takes a function that makes the task, not a task already running, so the work can begin after
// this call returns. The lambdas passed in are plain functions that call a member coroutine; its
// by-value parameters are copied into the coroutine frame and do not depend on the lambda's
// captures.
void AppModel::spawnLater(std::function<QCoro::Task<void>()> work)
{
    fireAndForget(this, std::move(work));
}

void AppModel::setPhase(Phase phase) { assign(m_phase, std::move(phase), &AppModel::phaseChanged); }

void AppModel::setLanguage(VKLanguage language)
{
    if (assign(m_language, language, &AppModel::languageChanged))
        VKLanguages::save(language);
}

// The log gets the English wording whatever language the user reads. Passing nullopt clears the
// message and logs nothing.
void AppModel::setErrorMessage(std::optional<VKText> message)
{
    const QString logged = message ? message->en : QString();
    showErrorMessage(std::move(message), logged);
}

// The same error is worded twice: VKText::prefixed() makes the text on the screen,
// loggedErrorText() the one for the log.
void AppModel::showFailure(const VKText& prefix, std::exception_ptr error)
{
    showErrorMessage(VKText::prefixed(prefix, error), prefix.en + loggedErrorText(error));
}

void AppModel::showErrorMessage(std::optional<VKText> message, const QString& logged)
{
    // Tested before the assignment below moves the message away. A message equal to the one
    // already shown is not logged again, so a repeated failure does not fill the log.
    if (message && message != m_errorMessage)
        qCWarning(appLog).noquote() << "Shown to the user:" << logged;
    assign(m_errorMessage, std::move(message), &AppModel::errorMessageChanged);
}

void AppModel::setLastOutputFiles(QList<FilePath> files)
{
    assign(m_lastOutputFiles, std::move(files), &AppModel::lastOutputFilesChanged);
}

void AppModel::setTargets(QList<CaptureTarget> targets) { assign(m_targets, std::move(targets), &AppModel::targetsChanged); }

void AppModel::setSelectedTargetID(std::optional<QString> id)
{
    assign(m_selectedTargetID, std::move(id), &AppModel::selectedTargetIDChanged);
}

void AppModel::setMicrophones(QList<MicrophoneDevice> microphones)
{
    assign(m_microphones, std::move(microphones), &AppModel::microphonesChanged);
}

void AppModel::setSelectedMicrophoneID(std::optional<QString> id)
{
    const bool changed = assign(m_selectedMicrophoneID, std::move(id), &AppModel::selectedMicrophoneIDChanged);
    // No microphone is passed on as Undefined, which setDefaultsValue() turns into removing the
    // key; the next launch then reads nullopt again. The setting is written even when the ID is
    // unchanged.
    setDefaultsValue(m_selectedMicrophoneID ? QJsonValue(*m_selectedMicrophoneID) : QJsonValue(QJsonValue::Undefined),
                     QStringLiteral("micID"));
    // Restarting on an unchanged ID would interrupt the monitoring each time a caller sets the
    // same microphone again.
    if (changed)
        scheduleMonitoringRestart();
}

void AppModel::setCameras(QList<CameraDevice> cameras) { assign(m_cameras, std::move(cameras), &AppModel::camerasChanged); }

void AppModel::setCameraSessionGeneration(qint64 generation)
{
    assign(m_cameraSessionGeneration, generation, &AppModel::cameraSessionGenerationChanged);
}

void AppModel::setLocales(QList<SpeechLocale> locales) { assign(m_locales, std::move(locales), &AppModel::localesChanged); }

void AppModel::setSelectedLocaleID(QString id)
{
    // Nothing here tells the transcriber. startRecording() reads the ID when it next runs and
    // passes it to prepare() and start().
    assign(m_selectedLocaleID, std::move(id), &AppModel::selectedLocaleIDChanged);
    setDefaultsValue(m_selectedLocaleID, QStringLiteral("localeID"));
}

void AppModel::setOutputDirectory(FilePath directory)
{
    assign(m_outputDirectory, std::move(directory), &AppModel::outputDirectoryChanged);
    setDefaultsValue(m_outputDirectory, QStringLiteral("outputDir"));
}

void AppModel::setMicLevel(ChannelLevel level) { assign(m_micLevel, level, &AppModel::micLevelChanged); }

void AppModel::setSystemLevel(ChannelLevel level) { assign(m_systemLevel, level, &AppModel::systemLevelChanged); }

void AppModel::setSegments(QList<TranscriptSegment> segments)
{
    assign(m_segments, std::move(segments), &AppModel::segmentsChanged);
}

void AppModel::setVolatileText(QString text) { assign(m_volatileText, std::move(text), &AppModel::volatileTextChanged); }
void AppModel::setSpeechModelProgress(std::optional<double> progress)
{
    assign(m_speechModelProgress, std::move(progress), &AppModel::speechModelProgressChanged);
}

void AppModel::setDesktopDialogOpen(bool open)
{
    assign(m_desktopDialogOpen, open, &AppModel::desktopDialogOpenChanged);
}

void AppModel::closeDesktopDialog()
{
    // Leaves m_desktopDialogOpen as it is: the engine's dialog callback changes it when the dialog
    // has really opened or closed.
    m_engine->closeDesktopDialog();
}

void AppModel::setTranslationWarning(std::optional<VKText> warning)
{
    assign(m_translationWarning, std::move(warning), &AppModel::translationWarningChanged);
}

void AppModel::setRetranslatingIDs(QSet<QUuid> ids)
{
    assign(m_retranslatingIDs, std::move(ids), &AppModel::retranslatingIDsChanged);
}

void AppModel::setManualEnglishIDs(QSet<QUuid> ids)
{
    assign(m_manualEnglishIDs, std::move(ids), &AppModel::manualEnglishIDsChanged);
}

void AppModel::setManualJapaneseIDs(QSet<QUuid> ids)
{
    assign(m_manualJapaneseIDs, std::move(ids), &AppModel::manualJapaneseIDsChanged);
}

// The way to change one slot in place; index must be a valid position in m_cameraSlots, not a slot
// number. The signal is emitted without a comparison, and cameraSlotsAssigned() then decides
// whether the sessions need a restart.
void AppModel::changeCameraSlot(qsizetype index, const std::function<void(CameraSlot&)>& change)
{
    // The copy shares its data with m_cameraSlots until the non-const access below detaches the
    // list, so old keeps the former values.
    const QList<CameraSlot> old = m_cameraSlots;
    change(m_cameraSlots[index]);
    emit cameraSlotsChanged();
    cameraSlotsAssigned(old);
}

void AppModel::cameraSlotsAssigned(const QList<CameraSlot>& old)
{
    // Saved in each phase, so a choice made during a recording is kept although the sessions are
    // left alone until the model is idle.
    for (const CameraSlot& slot : std::as_const(m_cameraSlots))
        saveCameraSlot(slot);
    // Only what decides the sessions counts; a flip is applied by the recording.
    const auto pairs = [](const QList<CameraSlot>& list) {
        // Two lists count as equal when each slot has the same on/off state and device. No device
        // and an empty ID compare as the same.
        QList<std::pair<bool, QString>> result;
        for (const CameraSlot& slot : list)
            result.append({ slot.enabled, slot.deviceID.value_or(QString()) });
        return result;
    };
    if (pairs(old) != pairs(m_cameraSlots))
        restartCameraSessionsIfIdle();
}

// Edits to an existing sentence go through here so that both the views and the live transcript
// learn of them. The index must be valid; callers get it from segmentIndex() and rule out -1
// first.
void AppModel::changeSegment(qsizetype index, const std::function<void(TranscriptSegment&)>& change)
{
    change(m_segments[index]);
    emit segmentsChanged();
    liveTranscriptChanged();
}

// Edits the set in place and emits without comparing, unlike assign(): removing an ID that is not
// in the set still sends the signal.
void AppModel::changeIDSet(QSet<QUuid>& set, void (AppModel::*changed)(), const std::function<void(QSet<QUuid>&)>& change)
{
    change(set);
    emit(this->*changed)();
}

// MARK: - Settings

std::optional<QString> AppModel::defaultsString(const QString& name) const
{
    return Defaults::shared().string(keyPrefix + name);
}

void AppModel::setDefaultsValue(const QJsonValue& value, const QString& name)
{
    // Undefined means "no value": the key is removed rather than stored as null, so a later read
    // falls back to its default.
    if (value.isUndefined())
        Defaults::shared().remove(keyPrefix + name);
    else
        Defaults::shared().setValue(keyPrefix + name, value);
}

AppModel::CameraSlot AppModel::loadCameraSlot(int slot) const
{
    const Defaults& defaults = Defaults::shared();
    // The braces fill CameraSlot by position, so this order has to follow its fields. Missing
    // switches count as off, and a missing ID leaves the slot without a device.
    return { slot, defaults.boolean(keyPrefix + cameraKey(slot, "On")).value_or(false),
             defaultsString(cameraKey(slot, "ID")),
             defaults.boolean(keyPrefix + cameraKey(slot, "FlipH")).value_or(false),
             defaults.boolean(keyPrefix + cameraKey(slot, "FlipV")).value_or(false) };
}

void AppModel::saveCameraSlot(const CameraSlot& slot)
{
    setDefaultsValue(slot.enabled, cameraKey(slot.slot, "On"));
    setDefaultsValue(slot.deviceID ? QJsonValue(*slot.deviceID) : QJsonValue(QJsonValue::Undefined),
                     cameraKey(slot.slot, "ID"));
    setDefaultsValue(slot.flipHorizontal, cameraKey(slot.slot, "FlipH"));
    setDefaultsValue(slot.flipVertical, cameraKey(slot.slot, "FlipV"));
}

// Clears out four settings that nothing in this model reads or writes.
void AppModel::removeLegacyDefaults()
{
    for (const char* name : { "micGain", "systemGain", "micMuted", "systemMuted" }) {
        const QString key = keyPrefix + QLatin1String(name);
        if (Defaults::shared().contains(key))
            Defaults::shared().remove(key);
    }
}

// The callbacks that reach the model hold a QPointer and post, so its state is touched on the GUI
// thread. Where the phase matters it is tested inside the posted lambda, because it may change
// between the post and the run.
void AppModel::installServiceCallbacks()
{
    // The audio thread hands the mix straight on; it never touches the model.
    m_engine->setOnMixedAudio([transcriber = m_transcriber](AudioBufferPtr buffer, double time) {
        // The lambda owns a share of the transcriber, so audio that arrives while the model is
        // being destroyed still has a live object to go to.
        transcriber->append(std::move(buffer), time);
    });
    const QPointer<AppModel> model(this);
    m_engine->setOnCamerasChanged([model] {
        postToModel(model, [](AppModel& m) { m.spawnLater([&m] { return m.refreshCameras(); }); });
    });
    // A sound server that hung while the lists were made gave none: they are
    // made again once it answers.
    m_engine->setOnSoundServerBack([model] {
        postToModel(model, [](AppModel& m) { m.spawnLater([&m] { return m.refreshDevices(); }); });
    });
    m_engine->setOnTargetsChanged([model] {
        postToModel(model, [](AppModel& m) { m.spawnLater([&m] { return m.refreshTargets(); }); });
    });
    // Said while the start waits in the desktop's dialog, which it explains.
    m_engine->setOnSourceNotice([model](const VKText& notice) {
        postToModel(model, [notice](AppModel& m) {
            // A notice that is delivered after the start has ended would replace a newer message,
            // such as the reason why the start failed.
            if (m.m_phase.is(Phase::Kind::preparing))
                m.setErrorMessage(notice);
        });
    });
    m_engine->setOnLevels([model](ChannelLevel mic, ChannelLevel system) {
        postToModel(model, [mic, system](AppModel& m) {
            m.setMicLevel(mic);
            m.setSystemLevel(system);
        });
    });
    m_engine->setOnRecordingProblems([model](VKText problemsSoFar) {
        postToModel(model, [problemsSoFar = std::move(problemsSoFar)](AppModel& m) {
            // The stop reports them all with the files.
            if (m.m_phase.is(Phase::Kind::recording))
                m.setErrorMessage(problemsSoFar);
        });
    });
    m_engine->setOnDesktopDialog([model](bool open) {
        postToModel(model, [open](AppModel& m) { m.setDesktopDialogOpen(open); });
    });
    m_transcriber->setOnVolatile([model](QString text) {
        postToModel(model, [text = std::move(text)](AppModel& m) { m.setVolatileText(text); });
    });
    m_transcriber->setOnFinal([model](TranscriptSegment segment) {
        // Sentences come through the event queue, so some can still be under way when the
        // transcriber's stop() returns; stopRecording() lets them in with passThroughEventLoop().
        postToModel(model, [segment = std::move(segment)](AppModel& m) { m.appendSegment(segment); });
    });
    m_transcriber->setOnModelProgress([model](double fraction) {
        postToModel(model, [fraction](AppModel& m) {
            if (m.m_phase.is(Phase::Kind::preparing))
                m.setSpeechModelProgress(fraction);
        });
    });
}

// MARK: - Start-up and sources

QCoro::Task<void> AppModel::bootstrap()
{
    // The sources come first because they settle which microphone is selected. If the saved one is
    // still present, setSelectedMicrophoneID() is not called and nothing has started the
    // monitoring yet, which is why it is scheduled explicitly further down.
    co_await refreshSources();
    setLocales(co_await m_transcriber->supportedLocales());
    const bool known = std::any_of(m_locales.cbegin(), m_locales.cend(),
                                   [this](const SpeechLocale& l) { return l.identifier == m_selectedLocaleID; });
    // An empty list keeps the saved locale, as it says nothing about what is supported. Otherwise
    // an unknown locale gives way to the first one offered, and the setter saves that choice.
    if (!m_locales.isEmpty() && !known)
        setSelectedLocaleID(m_locales.first().identifier);
    // Before the translation check, which can take a minute: the meters must not wait for it.
    scheduleMonitoringRestart();
    setTranslationWarning(co_await m_translator->checkAvailability());
}

QCoro::Task<void> AppModel::refreshSources()
{
    // The listings are answered on other threads: the model may be gone by then.
    const QPointer<AppModel> alive(this);
    co_await refreshTargets();
    if (!alive)
        co_return;
    co_await refreshDevices();
}

// A failed listing leaves the old targets and selection in place and keeps the reason in
// m_targetsFailure, apart from the shown message, so that startRecording() can repeat it.
QCoro::Task<void> AppModel::refreshTargets()
{
    const QPointer<AppModel> alive(this);
    try {
        QList<CaptureTarget> targets = co_await m_engine->availableTargets();
        if (!alive)
            co_return;
        setTargets(std::move(targets));
        m_targetsFailure.reset();
        const auto hasID = [this](const QString& id) {
            return std::any_of(m_targets.cbegin(), m_targets.cend(), [&](const CaptureTarget& t) { return t.id == id; });
        };
        // A selection that is still offered is kept. Otherwise the first display wins over windows
        // listed before it: from window A, display B, display C the choice is B. Without a display
        // the first target is taken, and an empty list clears the selection.
        if (!m_selectedTargetID || !hasID(*m_selectedTargetID)) {
            const auto display = std::find_if(m_targets.cbegin(), m_targets.cend(), [](const CaptureTarget& t) {
                return t.kind == CaptureTarget::Kind::display;
            });
            if (display != m_targets.cend())
                setSelectedTargetID(display->id);
            else if (!m_targets.isEmpty())
                setSelectedTargetID(m_targets.first().id);
            else
                setSelectedTargetID(std::nullopt);
        }
    } catch (...) {
        // The exception also arrives after the await, so the model may be gone on this path just
        // as on the one above.
        if (!alive)
            co_return;
        m_targetsFailure = VKText::prefixed(screensListFailed, std::current_exception());
        setErrorMessage(m_targetsFailure);
    }
}

QCoro::Task<void> AppModel::refreshDevices()
{
    const QPointer<AppModel> alive(this);
    co_await refreshCameras();
    if (!alive)
        co_return;
    co_await refreshMicrophones();
}

QCoro::Task<void> AppModel::refreshMicrophones()
{
    const QPointer<AppModel> alive(this);
    QList<MicrophoneDevice> microphones = co_await m_engine->availableMicrophones();
    if (!alive)
        co_return;
    setMicrophones(std::move(microphones));
    // False both when no microphone is selected and when the selected one is no longer in the
    // list.
    const bool micPresent = m_selectedMicrophoneID
        && std::any_of(m_microphones.cbegin(), m_microphones.cend(),
                       [this](const MicrophoneDevice& m) { return m.id == *m_selectedMicrophoneID; });
    // The setter saves the replacement too, so the ID of a microphone that has disappeared is
    // overwritten, or removed when the list is empty.
    if (!micPresent)
        setSelectedMicrophoneID(m_microphones.isEmpty() ? std::nullopt : std::optional(m_microphones.first().id));
}

QCoro::Task<void> AppModel::refreshCameras()
{
    const QPointer<AppModel> alive(this);
    QList<CameraDevice> cameras = co_await m_engine->availableCameras();
    if (!alive)
        co_return;
    setCameras(std::move(cameras));
    // Called even when the list is unchanged, so a refresh also starts the sessions at launch and
    // after a recording.
    restartCameraSessionsIfIdle();
}

// MARK: - Monitoring and camera sessions

void AppModel::scheduleMonitoringRestart()
{
    // A microphone chosen during a recording is picked up by the restart that finishStop()
    // schedules.
    if (m_phase.is(Phase::Kind::recording))
        return;
    // The ID is copied now, so the task uses the microphone selected at this moment even if the
    // selection changes before it runs.
    spawnLater([this, microphoneID = m_selectedMicrophoneID] { return restartMonitoring(microphoneID); });
}

QCoro::Task<void> AppModel::restartMonitoring(std::optional<QString> microphoneID)
{
    // The engine answers from its control thread: the model may be gone by then.
    const QPointer<AppModel> alive(this);
    // The old monitoring has to end before the new one starts; both steps are awaited in turn.
    co_await m_engine->stopMonitoring();
    if (!alive)
        co_return;
    try {
        co_await m_engine->startMonitoring(microphoneID);
    } catch (...) {
        if (alive)
            showFailure(monitoringFailed, std::current_exception());
    }
}

void AppModel::restartCameraSessionsIfIdle()
{
    // In other phases the sessions stay untouched. The choice is already saved, and finishStop()
    // refreshes the cameras once the phase is idle again.
    if (!m_phase.is(Phase::Kind::idle))
        return;
    QStringList deviceIDs;
    // Goes through cameraSelections(), so disabled slots, absent cameras and duplicates are left
    // out. An empty list is still sent on to the engine.
    for (const CameraSelection& selection : cameraSelections())
        deviceIDs << selection.deviceID;
    spawnLater([this, deviceIDs] { return restartCameraSessions(deviceIDs); });
}

QCoro::Task<void> AppModel::restartCameraSessions(QStringList deviceIDs)
{
    const QPointer<AppModel> alive(this);
    try {
        co_await m_engine->setCameras(deviceIDs);
    } catch (...) {
        if (!alive)
            co_return;
        showFailure(cameraFailed, std::current_exception());
    }
    if (!alive)
        co_return;
    // Reached after a failure as well, since the catch block falls through. The number goes up by
    // one per attempt, from 4 to 5 for instance, so the signal is sent even when the device IDs
    // are the same as before.
    setCameraSessionGeneration(m_cameraSessionGeneration + 1);
}

// MARK: - Camera slots

void AppModel::setCameraEnabled(int slot, bool enabled)
{
    // An unknown slot number is ignored. Turning a slot on keeps its device if that is connected
    // and otherwise looks for a free one; turning it off keeps the device for the next time.
    const auto it = std::find_if(m_cameraSlots.cbegin(), m_cameraSlots.cend(),
                                 [slot](const CameraSlot& s) { return s.slot == slot; });
    if (it == m_cameraSlots.cend())
        return;
    // The position is kept rather than the iterator, because changeCameraSlot() detaches the list
    // and would leave the iterator pointing into the old data.
    const qsizetype index = it - m_cameraSlots.cbegin();
    std::optional<QString> deviceID = it->deviceID;
    if (enabled) {
        const auto present = [this](const QString& id) {
            return std::any_of(m_cameras.cbegin(), m_cameras.cend(), [&](const CameraDevice& c) { return c.id == id; });
        };
        if (!deviceID || !present(*deviceID)) {
            // Cameras held by other enabled slots. With A and B connected and slot 1 on with A, an
            // empty slot 2 gets B. If no camera is free, the slot is still turned on with what it
            // had, and cameraSelections() leaves it out.
            QSet<QString> taken;
            for (qsizetype i = 0; i < m_cameraSlots.size(); ++i)
                if (i != index && m_cameraSlots[i].enabled && m_cameraSlots[i].deviceID)
                    taken.insert(*m_cameraSlots[i].deviceID);
            const auto free = std::find_if(m_cameras.cbegin(), m_cameras.cend(),
                                           [&](const CameraDevice& c) { return !taken.contains(c.id); });
            if (free != m_cameras.cend())
                deviceID = free->id;
        }
    }
    changeCameraSlot(index, [&](CameraSlot& s) {
        s.enabled = enabled;
        s.deviceID = deviceID;
    });
}

void AppModel::setCameraDevice(int slot, std::optional<QString> deviceID)
{
    // Allowed in each phase: the choice is saved at once, while the sessions follow when the model
    // is idle.
    for (qsizetype i = 0; i < m_cameraSlots.size(); ++i)
        if (m_cameraSlots[i].slot == slot) {
            changeCameraSlot(i, [&](CameraSlot& s) { s.deviceID = deviceID; });
            return;
        }
}

void AppModel::setCameraFlip(int slot, std::optional<bool> horizontal, std::optional<bool> vertical)
{
    // The flips are handed to the engine with the RecordingConfig at the start, so a change after
    // that would not reach the running recording.
    if (!m_phase.is(Phase::Kind::idle))
        return;
    for (qsizetype i = 0; i < m_cameraSlots.size(); ++i)
        if (m_cameraSlots[i].slot == slot) {
            // A direction without a value stays as it is. Giving both makes two separate changes,
            // each saved and signalled.
            if (horizontal)
                changeCameraSlot(i, [&](CameraSlot& s) { s.flipHorizontal = *horizontal; });
            if (vertical)
                changeCameraSlot(i, [&](CameraSlot& s) { s.flipVertical = *vertical; });
            return;
        }
}

// Decides which cameras are really used, for the live sessions and for the recording alike. The
// result follows the order of the slots and holds each device once.
QList<CameraSelection> AppModel::cameraSelections() const
{
    QList<CameraSelection> selections;
    for (const CameraSlot& slot : m_cameraSlots) {
        if (!slot.enabled || !slot.deviceID)
            continue;
        const auto camera = std::find_if(m_cameras.cbegin(), m_cameras.cend(),
                                         [&](const CameraDevice& c) { return c.id == *slot.deviceID; });
        if (camera == m_cameras.cend())
            continue;
        // The lowest slot wins: if slots 1 and 3 both name camera A, only slot 1's entry is
        // returned, with its own flips.
        const bool taken = std::any_of(selections.cbegin(), selections.cend(),
                                       [&](const CameraSelection& s) { return s.deviceID == *slot.deviceID; });
        if (taken)
            continue;
        selections.append({ slot.slot, *slot.deviceID, camera->name, slot.flipHorizontal, slot.flipVertical });
    }
    return selections;
}

// MARK: - Recording control

void AppModel::toggleRecording()
{
    // Started at once rather than posted: the phase moves before this returns,
    // so a second press in the same turn is already ignored.
    switch (m_phase.kind) {
    case Phase::Kind::recording:
        // Sent before the task starts, so listeners still see the old phase.
        emit recordingToggleRequested();
        detachTask(stopRecording());
        break;
    case Phase::Kind::idle:
        emit recordingToggleRequested();
        detachTask(startRecording());
        break;
    // A press while a start or stop is under way is dropped, not remembered for later.
    case Phase::Kind::preparing:
    case Phase::Kind::finishing: break;
    }
}

QCoro::Task<void> AppModel::startRecording()
{
    const auto target = std::find_if(m_targets.cbegin(), m_targets.cend(), [this](const CaptureTarget& t) {
        return m_selectedTargetID && t.id == *m_selectedTargetID;
    });
    if (target == m_targets.cend()) {
        // Whatever kept the list empty (a desktop without a screen-cast portal,
        // what to install then) is still said: only it tells how to get a choice.
        setErrorMessage(m_targetsFailure ? VKText::lines({ noTargetChosen, *m_targetsFailure }) : noTargetChosen);
        co_return;
    }
    // A copy, because target points into m_targets, which a refresh can replace while this
    // coroutine is suspended.
    const CaptureTarget chosen = *target;

    setErrorMessage(std::nullopt);
    setLastOutputFiles({});
    setSegments({});
    setVolatileText({});
    // Drops the sentences of the previous recording. One already being translated is not stopped,
    // but translate() no longer finds its segment and discards the result.
    m_translationQueue.clear();
    setRetranslatingIDs({});
    setManualEnglishIDs({});
    setManualJapaneseIDs({});
    // If this start fails, the phase returns to idle with no segments. A late translation would
    // then make resaveSubtitlesIfIdle() write an empty transcript beside the previous movie if its
    // path were still set.
    m_lastRecordingVideo.reset();
    setPhase(Phase::preparing());

    // The error is carried out of the try block because C++ does not allow co_await inside a catch
    // handler, and the clean-up has to await the transcriber.
    std::exception_ptr failure;
    try {
        // Creates missing parent folders too and accepts an existing folder. If it fails it
        // throws, which ends the start like the other errors here.
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(m_outputDirectory).toStdString()));
        const SpeechLocale locale { m_selectedLocaleID };
        co_await m_transcriber->prepare(locale);
        setSpeechModelProgress(std::nullopt);
        // Started before the engine, because the engine's mixed audio goes straight to the
        // transcriber's append().
        co_await m_transcriber->start(locale);
        const QString baseName = QStringLiteral("Recording ") + m_clock->now().toString(u"yyyy-MM-dd HH.mm.ss");
        // A named local: GCC 12 destroys a braced temporary argument of an awaited call twice.
        RecordingConfig config { chosen, m_selectedMicrophoneID, m_outputDirectory, baseName, cameraSelections() };
        // Once this is set, changes to the transcript are saved beside the movie;
        // liveTranscriptChanged() does nothing before.
        m_liveTranscriptVideo = co_await m_engine->startRecording(std::move(config));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // prepare() may have thrown before the progress was cleared above, which would leave the
        // display standing.
        setSpeechModelProgress(std::nullopt);
        co_await m_transcriber->stop();
        setPhase(Phase::idle());
        showFailure(startFailed, failure);
        co_return;
    }
    qCInfo(appLog).noquote() << "The recording runs with speech in" << m_selectedLocaleID;
    // The start time is read after the engine has returned, so the time spent on preparing is not
    // counted as recording.
    setPhase(Phase::recording(m_clock->now()));
}

QCoro::Task<void> AppModel::stopRecording()
{
    // Clears what an earlier stop may have left. It must happen before the phase becomes
    // finishing, since endTranslationWait() can set the flag from then on.
    m_translationWaitEnded = false;
    m_lastStopFailed = false;
    setPhase(Phase::finishing());

    RecordingOutput output;
    std::exception_ptr failure;
    // Separates two kinds of failure: with RecordingStopFailure there is still an output to save a
    // transcript beside, with other errors there is none and the stop ends early.
    bool folderKept = false;
    try {
        output = co_await m_engine->stopRecording();
    } catch (const RecordingStopFailure& stopFailure) {
        // The folder stays: the transcript is saved beside the movie all the same.
        failure = std::current_exception();
        output = stopFailure.kept();
        folderKept = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !folderKept) {
        // No export follows on this path, so the returned future is not awaited.
        endLiveTranscript();
        m_lastStopFailed = true;
        showFailure(savingFailed, failure);
        // The transcription ends here all the same, so that its last text stays
        // with this transcript instead of reaching the next recording's.
        co_await m_transcriber->stop();
        finishStop();
        co_return;
    }

    co_await m_transcriber->stop();
    // Its last sentences were posted to this thread, and a stop that finishes
    // without suspending returns before they arrive: they must be in the
    // translation queue before the wait looks at it.
    co_await passThroughEventLoop();
    // Set while the phase is still finishing, so resaveSubtitlesIfIdle() keeps out and the export
    // below is not written in competition with it.
    m_lastRecordingVideo = output.video;
    // Translations that miss the limit are not lost: they go on after the stop, and translate()
    // writes the subtitle files again once the phase is idle.
    co_await waitForTranslations();

    StopReport report;
    if (failure)
        report.stopFailure = VKText::fromError(failure);
    report.cameraWarning = output.cameraWarning;
    report.problems = output.problemsWarning;
    // Only what made it to disk is listed; the rest is named in the report.
    QList<FilePath> files;
    // Sorts a file into the shown list or the report. A movie of 0 bytes counts as not saved,
    // while an empty subtitle file is accepted when the transcript has no sentences.
    const auto list = [&](const FilePath& file, bool mayBeEmpty) {
        const QFileInfo info(file);
        if (info.isFile() && (mayBeEmpty || info.size() > 0))
            files << file;
        else
            report.filesNotSaved << info.fileName();
    };
    for (const FilePath& file : output.allFiles())
        list(file, false);
    // The export comes after the live saves and holds all they held.
    QFuture<void> liveSaved = endLiveTranscript();
    const QPointer<AppModel> alive(this);
    co_await liveSaved;
    if (!alive)
        co_return;
    try {
        const QList<FilePath> exported = m_exporter->exportFiles(m_segments, output.video);
        // Without a sentence to write, the subtitle files are rightly empty.
        const bool sentences = std::any_of(m_segments.cbegin(), m_segments.cend(),
                                           [](const TranscriptSegment& s) { return !s.original.trimmed().isEmpty(); });
        for (const FilePath& file : exported)
            list(file, !sentences);
        qCInfo(appLog).noquote() << QStringLiteral("The transcript was exported to %1 files (sentences: %2)")
                                        .arg(exported.size())
                                        .arg(m_segments.size());
    } catch (...) {
        report.exportFailure = VKText::fromError(std::current_exception());
        qCWarning(appLog).noquote() << "The transcript's export failed:" << loggedErrorText(std::current_exception());
    }
    if (!report.filesNotSaved.isEmpty())
        qCWarning(appLog).noquote() << "Missing or empty after the stop:" << report.filesNotSaved.join(QStringLiteral(", "));
    setLastOutputFiles(std::move(files));
    m_lastStopFailed = report.failed();
    // Without a banner the message now on the screen is left as it is.
    if (const auto banner = report.banner())
        setErrorMessage(*banner);
    finishStop();
}

void AppModel::endTranslationWait()
{
    // Ignored outside a stop, so an early call cannot shorten the next wait. The loop notices the
    // flag at its next look, after one poll interval at most.
    if (m_phase.is(Phase::Kind::finishing))
        m_translationWaitEnded = true;
}

void AppModel::finishStop()
{
    // Has to come before the camera refresh runs, which restarts the sessions only in the idle
    // phase. Camera changes made during the recording take effect through it.
    setPhase(Phase::idle());
    scheduleMonitoringRestart();
    spawnLater([this] { return refreshCameras(); });
}

QCoro::Task<void> AppModel::waitForTranslations()
{
    // Monotonic, so a change of the wall clock cannot stretch or cut the wait.
    const auto deadline = m_clock->steadyNow() + translationWaitLimit;
    // Both conditions are needed: the sentence being translated has already left the queue, so an
    // empty queue alone does not mean that the work is done.
    while ((m_translating || !m_translationQueue.empty()) && !m_translationWaitEnded && m_clock->steadyNow() < deadline) {
        try {
            co_await m_clock->sleep(translationPollInterval);
        } catch (...) {
            qCWarning(appLog).noquote() << "A wait for the last translations failed:"
                                        << loggedErrorText(std::current_exception());
        }
    }
}

// MARK: - Transcript and translation queue

qsizetype AppModel::segmentIndex(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_segments.size(); ++i)
        if (m_segments[i].id == id)
            return i;
    // Callers must expect this, as a new recording clears the segments while a translation may
    // still be running.
    return -1;
}

// Tells whether a sentence still waits for its turn. The one being translated is not counted,
// because the pump takes it out first; translate() relies on this to recognise an edit made
// meanwhile.
bool AppModel::isQueued(const QUuid& id) const
{
    return std::find(m_translationQueue.cbegin(), m_translationQueue.cend(), id) != m_translationQueue.cend();
}

void AppModel::appendSegment(TranscriptSegment segment)
{
    // Copied first, because the segment is moved into the list on the next line.
    const QUuid id = segment.id;
    m_segments.append(std::move(segment));
    emit segmentsChanged();
    liveTranscriptChanged();
    // The provisional text is dropped, as the finished sentence now stands in the list.
    setVolatileText({});
    m_translationQueue.push_back(id);
    pumpTranslationQueue();
}

void AppModel::pumpTranslationQueue()
{
    // Translates one sentence at a time; translate() calls back here when it is done. The loop
    // goes round again just to skip IDs whose segment no longer exists.
    while (!m_translating && !m_translationQueue.empty()) {
        // Set before the task is posted, so another call in between does not start a second
        // translation.
        m_translating = true;
        const QUuid id = m_translationQueue.front();
        m_translationQueue.pop_front();
        const qsizetype index = segmentIndex(id);
        if (index < 0) {
            m_translating = false;
            continue;
        }
        QStringList context;
        // Gives the translator up to three sentences before this one: index 5 gets 2, 3 and 4,
        // index 1 gets just 0, and index 0 gets none.
        for (qsizetype i = std::max<qsizetype>(0, index - 3); i < index; ++i)
            context << m_segments[i].original;
        // Posted, not started here: a translator that fails at once must not
        // re-enter the pump once per queued segment.
        spawnLater([this, id, text = m_segments[index].original, context] { return translate(id, text, context); });
        return;
    }
}

QCoro::Task<void> AppModel::translate(QUuid id, QString text, QStringList context)
{
    // A failure shows a warning and moves on to the next sentence; the failed one is not queued
    // again.
    try {
        const Translation result = co_await m_translator->translate(text, context);
        // Queued again means the sentence was edited meanwhile: this result is stale.
        if (!isQueued(id)) {
            // Looked up again, because the list may have changed during the await and the earlier
            // index could be wrong.
            const qsizetype index = segmentIndex(id);
            if (index >= 0) {
                // A translation typed by the user is kept. Each language is tested by itself, so a
                // manual English text still lets the Japanese one be updated.
                if (!m_manualEnglishIDs.contains(id))
                    changeSegment(index, [&](TranscriptSegment& s) { s.english = result.english; });
                if (!m_manualJapaneseIDs.contains(id))
                    changeSegment(index, [&](TranscriptSegment& s) { s.japanese = result.japanese; });
            }
        }
        setTranslationWarning(std::nullopt);
    } catch (...) {
        setTranslationWarning(VKText::prefixed(translationFailed, std::current_exception()));
    }
    // If the sentence was queued again, its mark stays until that later pass has finished.
    if (!isQueued(id))
        changeIDSet(m_retranslatingIDs, &AppModel::retranslatingIDsChanged, [&](QSet<QUuid>& s) { s.remove(id); });
    // Must be cleared before the pump below, which would otherwise return at once and leave the
    // queue standing.
    m_translating = false;
    resaveSubtitlesIfIdle();
    pumpTranslationQueue();
}

void AppModel::resaveSubtitlesIfIdle()
{
    // During a recording the live saver writes the files, and during a stop the export does.
    // Without a movie from a completed stop there is nothing to write beside.
    if (!m_phase.is(Phase::Kind::idle) || !m_lastRecordingVideo)
        return;
    try {
        m_exporter->exportFiles(m_segments, *m_lastRecordingVideo);
    } catch (...) {
        showFailure(resaveFailed, std::current_exception());
    }
}

// A killed recording keeps every finished sentence: the files beside the
// movie are rewritten a little after each change, and the stop's export
// writes them once more as they end up.
void AppModel::liveTranscriptChanged()
{
    if (!m_liveTranscriptVideo)
        return;
    // Noted even when a save is already scheduled, which then takes this change along. Changes at
    // 0, 0.5 and 1.9 seconds lead to one save at about 2 seconds.
    m_liveTranscriptChanged = true;
    if (m_liveTranscriptSaveScheduled)
        return;
    m_liveTranscriptSaveScheduled = true;
    // The coroutine gets a guarded pointer and its own share of the clock, so its wait does not
    // depend on the model staying alive.
    spawnLater([model = QPointer<AppModel>(this), clock = m_clock] { return saveLiveTranscriptLater(model, clock); });
}

QCoro::Task<void> AppModel::saveLiveTranscriptLater(QPointer<AppModel> model, std::shared_ptr<Clock> clock)
{
    try {
        // If the wait fails, the save is made right away instead of being dropped.
        co_await clock->sleep(liveTranscriptSaveInterval);
    } catch (...) {
        qCWarning(appLog).noquote() << "The wait before saving the live transcript failed:"
                                    << loggedErrorText(std::current_exception());
    }
    if (!model)
        co_return;
    // Cleared before the early return below, or no later change could schedule a save again.
    model->m_liveTranscriptSaveScheduled = false;
    // The recording may have ended during the wait, or flushLiveTranscript() may have written the
    // change already.
    if (!model->m_liveTranscriptVideo || !model->m_liveTranscriptChanged)
        co_return;
    model->m_liveTranscriptChanged = false;
    model->m_liveSaver->save(model->m_segments, *model->m_liveTranscriptVideo);
}

QFuture<void> AppModel::endLiveTranscript()
{
    // With the path gone, a save still waiting for its interval finds nothing to do. The future
    // stands for the saves already handed over, which stopRecording() awaits so that none of them
    // lands on top of the export.
    m_liveTranscriptVideo.reset();
    m_liveTranscriptChanged = false;
    return m_liveSaver->settle();
}

void AppModel::flushLiveTranscript()
{
    if (!m_liveTranscriptVideo)
        return;
    // Writes a waiting change without sitting out the interval. The path stays set, so live saving
    // goes on afterwards.
    if (m_liveTranscriptChanged) {
        m_liveTranscriptChanged = false;
        m_liveSaver->save(m_segments, *m_liveTranscriptVideo);
    }
    // Also reached when nothing new was written, since an earlier save may still be running.
    m_liveSaver->waitForSaves();
}

void AppModel::editOriginal(QUuid id, QString text)
{
    const QString trimmed = text.trimmed();
    // An original cannot be emptied, unlike a translation in editTranslation(); blank input leaves
    // the sentence as it was.
    if (trimmed.isEmpty())
        return;
    const qsizetype index = segmentIndex(id);
    if (index < 0 || m_segments[index].original == trimmed)
        return;
    changeSegment(index, [&](TranscriptSegment& s) { s.original = trimmed; });
    // With both translations typed by hand there is nothing left to renew, so the sentence is not
    // queued.
    if (!(m_manualEnglishIDs.contains(id) && m_manualJapaneseIDs.contains(id))) {
        changeIDSet(m_retranslatingIDs, &AppModel::retranslatingIDsChanged, [&](QSet<QUuid>& s) { s.insert(id); });
        // One entry is enough for several edits, because the pump reads the text when it takes the
        // ID. Queuing a sentence that is just being translated also marks that running result as
        // stale.
        if (!isQueued(id))
            m_translationQueue.push_back(id);
        pumpTranslationQueue();
    }
    // Writes the new original now; the files are written once more when its translation arrives.
    resaveSubtitlesIfIdle();
}

void AppModel::editTranslation(QUuid id, VKLanguage language, QString text)
{
    const QString trimmed = text.trimmed();
    // Blank input means no translation, stored as nullopt rather than as an empty string.
    const std::optional<QString> value = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    const qsizetype index = segmentIndex(id);
    if (index < 0 || language == VKLanguage::chinese)
        return;
    const bool english = language == VKLanguage::english;
    // A pointer to the member lets the same code below serve both languages.
    std::optional<QString> TranscriptSegment::*field = english ? &TranscriptSegment::english : &TranscriptSegment::japanese;
    if (m_segments[index].*field == value)
        return;
    changeSegment(index, [&](TranscriptSegment& s) { s.*field = value; });
    QSet<QUuid>& manual = english ? m_manualEnglishIDs : m_manualJapaneseIDs;
    const auto changed = english ? &AppModel::manualEnglishIDsChanged : &AppModel::manualJapaneseIDsChanged;
    // Typing a text protects it from later results of translate(). Clearing it lifts that
    // protection, so the next translation of the sentence may fill the field again; clearing alone
    // does not ask for one.
    changeIDSet(manual, changed, [&](QSet<QUuid>& s) {
        if (value)
            s.insert(id);
        else
            s.remove(id);
    });
    resaveSubtitlesIfIdle();
}
