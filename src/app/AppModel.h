#pragma once

#include "core/Clock.h"
#include "core/RecordingEngine.h"
#include "core/SubtitleExporter.h"
#include "core/TranscriptionService.h"
#include "core/TranslationService.h"
#include "core/Types.h"
#include "core/VKText.h"
#include "platform/SpeechLocale.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QFuture>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class LiveTranscriptSaver;

// The application's one observable state object. Lives on the GUI thread.
// Each observed property has a getter and a <name>Changed() signal, emitted
// only when an assignment changes the value; a change made in place (one
// camera slot, one field of one segment, one insertion into a set) always
// emits. The saving and restarting side effects of the setters run on every
// assignment.
class AppModel final : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { recording,
                          idle,
                          preparing,
                          finishing };

        Kind kind = Kind::idle;
        QDateTime startedAt; // only for recording

        static Phase idle() { return { Kind::idle, {} }; }
        static Phase preparing() { return { Kind::preparing, {} }; }
        static Phase recording(QDateTime startedAt) { return { Kind::recording, std::move(startedAt) }; }
        static Phase finishing() { return { Kind::finishing, {} }; }

        bool is(Kind k) const { return kind == k; }
        bool operator==(const Phase& other) const
        {
            return kind == other.kind && (kind != Kind::recording || startedAt == other.startedAt);
        }
    };

    struct CameraSlot {
        int slot = 0;
        bool enabled = false;
        std::optional<QString> deviceID; // kept while the camera is absent
        bool flipHorizontal = false;
        bool flipVertical = false;

        bool operator==(const CameraSlot&) const = default;
    };

    AppModel(std::shared_ptr<RecordingEngine> engine, std::shared_ptr<TranscriptionService> transcriber,
             std::shared_ptr<TranslationService> translator, std::shared_ptr<SubtitleExporter> exporter,
             std::shared_ptr<Clock> clock = Clock::system(), QObject* parent = nullptr);
    ~AppModel() override;

    // Observed state.
    const Phase& phase() const { return m_phase; }
    VKLanguage language() const { return m_language; }
    const std::optional<VKText>& errorMessage() const { return m_errorMessage; }
    const QList<FilePath>& lastOutputFiles() const { return m_lastOutputFiles; }
    const QList<CaptureTarget>& targets() const { return m_targets; }
    const std::optional<QString>& selectedTargetID() const { return m_selectedTargetID; }
    const QList<MicrophoneDevice>& microphones() const { return m_microphones; }
    const std::optional<QString>& selectedMicrophoneID() const { return m_selectedMicrophoneID; }
    const QList<CameraDevice>& cameras() const { return m_cameras; }
    const QList<CameraSlot>& cameraSlots() const { return m_cameraSlots; }
    qint64 cameraSessionGeneration() const { return m_cameraSessionGeneration; }
    const QList<SpeechLocale>& locales() const { return m_locales; }
    const QString& selectedLocaleID() const { return m_selectedLocaleID; }
    const FilePath& outputDirectory() const { return m_outputDirectory; }
    ChannelLevel micLevel() const { return m_micLevel; }
    ChannelLevel systemLevel() const { return m_systemLevel; }
    const QList<TranscriptSegment>& segments() const { return m_segments; }
    const QString& volatileText() const { return m_volatileText; }
    // While preparing: the part of the speech model downloaded so far, when it is being downloaded.
    const std::optional<double>& speechModelProgress() const { return m_speechModelProgress; }
    const std::optional<VKText>& translationWarning() const { return m_translationWarning; }
    // While preparing: the desktop's own dialog (its screen-cast portal's) waits for the user.
    bool desktopDialogOpen() const { return m_desktopDialogOpen; }
    const QSet<QUuid>& retranslatingIDs() const { return m_retranslatingIDs; }
    const QSet<QUuid>& manualEnglishIDs() const { return m_manualEnglishIDs; }
    const QSet<QUuid>& manualJapaneseIDs() const { return m_manualJapaneseIDs; }

    // Not observed.
    const std::optional<FilePath>& lastRecordingVideo() const { return m_lastRecordingVideo; }
    // The camera card reads its previews from here.
    RecordingEngine& engine() const { return *m_engine; }

    // Setters for the views.
    void setLanguage(VKLanguage language);
    void setErrorMessage(std::optional<VKText> message);
    void setLastOutputFiles(QList<FilePath> files);
    void setSelectedTargetID(std::optional<QString> id);
    void setSelectedMicrophoneID(std::optional<QString> id);
    void setSelectedLocaleID(QString id);
    void setOutputDirectory(FilePath directory);
    void setTranslationWarning(std::optional<VKText> warning);

    // Start-up and sources. Never fail.
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> refreshSources();

    // Camera slots.
    void setCameraEnabled(int slot, bool enabled);
    void setCameraDevice(int slot, std::optional<QString> deviceID);
    void setCameraFlip(int slot, std::optional<bool> horizontal, std::optional<bool> vertical);
    // The cameras to record or preview: enabled slots whose camera is present, each device once, in slot order.
    QList<CameraSelection> cameraSelections() const;

    // Recording control. The start and stop never fail: every failure becomes a banner.
    // A press that acts first emits recordingToggleRequested(), so that a correction
    // still being typed reaches the transcript before the start clears it.
    void toggleRecording();
    QCoro::Task<void> startRecording();
    QCoro::Task<void> stopRecording();
    // The stop in progress exports what it has without waiting longer for
    // translations (a quit cannot wait the full minute).
    void endTranslationWait();
    // Closes the desktop's open dialog: the start waiting on it fails as cancelled.
    void closeDesktopDialog();
    // The last stop did not save every file of the recording (it failed, the
    // export failed, or a file is missing or empty); the banner says which.
    bool lastStopFailed() const { return m_lastStopFailed; }

    // Saves the transcript of the recording in progress now, when it changed
    // since its last save, and waits until every save is on disk (the process
    // is about to end); otherwise it is saved at most every few seconds, on a
    // thread of its own.
    void flushLiveTranscript();

    // Corrections from the transcript rows.
    void editOriginal(QUuid id, QString text);
    void editTranslation(QUuid id, VKLanguage language, QString text);

signals:
    void phaseChanged();
    void languageChanged();
    void errorMessageChanged();
    void lastOutputFilesChanged();
    void targetsChanged();
    void selectedTargetIDChanged();
    void microphonesChanged();
    void selectedMicrophoneIDChanged();
    void camerasChanged();
    void cameraSlotsChanged();
    void cameraSessionGenerationChanged();
    void localesChanged();
    void selectedLocaleIDChanged();
    void outputDirectoryChanged();
    void micLevelChanged();
    void systemLevelChanged();
    void segmentsChanged();
    void volatileTextChanged();
    void speechModelProgressChanged();
    void desktopDialogOpenChanged();
    void translationWarningChanged();
    void retranslatingIDsChanged();
    void manualEnglishIDsChanged();
    void manualJapaneseIDsChanged();
    void recordingToggleRequested();

private:
    template <class T>
    bool assign(T& field, T value, void (AppModel::*changed)());
    // Runs a member coroutine as its own task after the current event.
    void spawnLater(std::function<QCoro::Task<void>()> work);

    void setPhase(Phase phase);
    // The banner of a failed operation: the prefix and the error's text; the
    // log gets the error's logged text (no window's title).
    void showFailure(const VKText& prefix, std::exception_ptr error);
    void showErrorMessage(std::optional<VKText> message, const QString& logged);
    void setTargets(QList<CaptureTarget> targets);
    void setMicrophones(QList<MicrophoneDevice> microphones);
    void setCameras(QList<CameraDevice> cameras);
    void setCameraSessionGeneration(qint64 generation);
    void setLocales(QList<SpeechLocale> locales);
    void setMicLevel(ChannelLevel level);
    void setSystemLevel(ChannelLevel level);
    void setSegments(QList<TranscriptSegment> segments);
    void setVolatileText(QString text);
    void setSpeechModelProgress(std::optional<double> progress);
    void setDesktopDialogOpen(bool open);
    void setRetranslatingIDs(QSet<QUuid> ids);
    void setManualEnglishIDs(QSet<QUuid> ids);
    void setManualJapaneseIDs(QSet<QUuid> ids);
    // One in-place change of one slot; runs the slots' side effects.
    void changeCameraSlot(qsizetype index, const std::function<void(CameraSlot&)>& change);
    void cameraSlotsAssigned(const QList<CameraSlot>& old);
    void changeSegment(qsizetype index, const std::function<void(TranscriptSegment&)>& change);
    void changeIDSet(QSet<QUuid>& set, void (AppModel::*changed)(), const std::function<void(QSet<QUuid>&)>& change);

    // Settings.
    std::optional<QString> defaultsString(const QString& name) const;
    void setDefaultsValue(const QJsonValue& value, const QString& name);
    CameraSlot loadCameraSlot(int slot) const;
    void saveCameraSlot(const CameraSlot& slot);
    void removeLegacyDefaults();
    void installServiceCallbacks();

    // Monitoring and camera sessions.
    void scheduleMonitoringRestart();
    QCoro::Task<void> restartMonitoring(std::optional<QString> microphoneID);
    // Cameras, then microphones.
    QCoro::Task<void> refreshDevices();
    QCoro::Task<void> refreshCameras();
    QCoro::Task<void> refreshMicrophones();
    // The targets alone, keeping the selection while it is listed.
    QCoro::Task<void> refreshTargets();
    void restartCameraSessionsIfIdle();
    QCoro::Task<void> restartCameraSessions(QStringList deviceIDs);

    QCoro::Task<void> waitForTranslations();
    void finishStop();

    // The transcript and its translation queue.
    void appendSegment(TranscriptSegment segment);
    void pumpTranslationQueue();
    QCoro::Task<void> translate(QUuid id, QString text, QStringList context);
    void resaveSubtitlesIfIdle();
    void liveTranscriptChanged();
    // No more saves beside the movie: the stop exports, or it failed. Finishes
    // once the save being written is on disk.
    QFuture<void> endLiveTranscript();
    static QCoro::Task<void> saveLiveTranscriptLater(QPointer<AppModel> model, std::shared_ptr<Clock> clock);
    qsizetype segmentIndex(const QUuid& id) const;
    bool isQueued(const QUuid& id) const;

    Phase m_phase;
    VKLanguage m_language;
    std::optional<VKText> m_errorMessage;
    QList<FilePath> m_lastOutputFiles;
    QList<CaptureTarget> m_targets;
    std::optional<QString> m_selectedTargetID;
    QList<MicrophoneDevice> m_microphones;
    std::optional<QString> m_selectedMicrophoneID;
    QList<CameraDevice> m_cameras;
    QList<CameraSlot> m_cameraSlots;
    qint64 m_cameraSessionGeneration = 0;
    QList<SpeechLocale> m_locales;
    QString m_selectedLocaleID;
    FilePath m_outputDirectory;
    ChannelLevel m_micLevel;
    ChannelLevel m_systemLevel;
    QList<TranscriptSegment> m_segments;
    QString m_volatileText;
    std::optional<double> m_speechModelProgress;
    bool m_desktopDialogOpen = false;
    std::optional<VKText> m_translationWarning;
    QSet<QUuid> m_retranslatingIDs;
    QSet<QUuid> m_manualEnglishIDs;
    QSet<QUuid> m_manualJapaneseIDs;

    std::optional<FilePath> m_lastRecordingVideo;
    // Beside which the transcript is saved while a recording runs and until
    // its stop exports it.
    std::optional<FilePath> m_liveTranscriptVideo;
    bool m_liveTranscriptChanged = false;
    bool m_liveTranscriptSaveScheduled = false;
    std::deque<QUuid> m_translationQueue;
    bool m_translating = false;
    bool m_translationWaitEnded = false;
    bool m_lastStopFailed = false;
    // Why the last listing of the targets failed; none after one succeeded.
    std::optional<VKText> m_targetsFailure;

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<SubtitleExporter> m_exporter;
    std::unique_ptr<LiveTranscriptSaver> m_liveSaver;
    std::shared_ptr<TranslationService> m_translator;
    std::shared_ptr<TranscriptionService> m_transcriber;
    // Last, so it goes first: its audio thread feeds the transcriber.
    std::shared_ptr<RecordingEngine> m_engine;
};
