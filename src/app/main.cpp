#include "app/AppModel.h"
#include "app/AppQuitter.h"
#include "engine/ScreenRecordingEngine.h"
#include "platform/desktop/DesktopFileReveal.h"
#include "platform/ffmpeg/MediaLibraryVersions.h"
#include "platform/logging/LogCategories.h"
#include "platform/logging/LogFile.h"
#include "platform/logging/RecordingMarker.h"
#include "platform/portal/PortalParentWindow.h"
#include "platform/posix/QuitSignals.h"
#include "platform/settings/Defaults.h"
#include "platform/settings/JsonFileDefaults.h"
#include "platform/speech/WhisperVersion.h"
#include "platform/threading/ProcessorCores.h"
#include "services/ClaudeChild.h"
#include "services/ClaudeTranslationService.h"
#include "services/ClaudeTranslatorCore.h"
#include "services/SRTSubtitleExporter.h"
#include "services/SpeechTranscriptionService.h"
#include "ui/VKWindow.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

void logStart()
{
    qCInfo(appLog).noquote() << "Orvane" << QCoreApplication::applicationVersion() << "starts: session"
                             << qEnvironmentVariable("XDG_SESSION_TYPE", QStringLiteral("unknown")) << "on"
                             << QGuiApplication::platformName() << "| Qt" << qVersion() << "|"
                             << mediaLibraryVersions() << "| whisper.cpp" << whisperVersion() << "|"
                             << availableProcessorCores() << "of" << std::thread::hardware_concurrency()
                             << "cores";
}

// The window's close button asks the quitter instead of closing at once, so
// that a recording is saved first; the window goes when the app quits.
class CloseAsksTheQuitter final : public QObject {
public:
    explicit CloseAsksTheQuitter(AppQuitter& quitter)
        : m_quitter(quitter)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close || m_quitter.hasQuit())
            return QObject::eventFilter(watched, event);
        event->ignore();
        m_quitter.request(AppQuitter::Reason::windowClosed);
        return true;
    }

private:
    AppQuitter& m_quitter;
};

// Once the window is on the screen (a Wayland surface can be exported only
// once it is mapped), the desktop's dialogs are given it as their parent.
class DialogParentOnceShown final : public QObject {
public:
    DialogParentOnceShown(QWindow& window, RecordingEngine& engine)
        : m_window(window)
        , m_engine(engine)
    {
        m_window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_parent && event->type() == QEvent::Expose && m_window.isExposed()) {
            m_parent = std::make_unique<PortalParentWindow>(m_window);
            qCInfo(appLog).noquote() << "The desktop's dialogs are kept above the window"
                                     << (m_parent->handle().isEmpty() ? QStringLiteral("(no handle)") : m_parent->handle());
            m_engine.setDesktopDialogParent(m_parent->handle());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWindow& m_window;
    RecordingEngine& m_engine;
    std::unique_ptr<PortalParentWindow> m_parent;
};

// The application: it owns the model for its whole life and shows the one window.
class VelkorApp {
public:
    AppModel& model()
    {
        if (!m_model)
            m_model = makeModel();
        return *m_model;
    }

    int run(QApplication& app, LogFile& log)
    {
        DesktopFileReveal reveal;
        // Ends before the model does: its views read the model to the last.
        VKWindow window(model(), reveal, Defaults::shared());
        AppQuitter quitter(
            model(), [](int exitCode) { QCoreApplication::exit(exitCode); },
            [&log] {
                // Its last lines reach the file before the process ends at once.
                log.flush();
                std::_Exit(EXIT_FAILURE);
            });
        CloseAsksTheQuitter closing(quitter);
        window.installEventFilter(&closing);
        QuitSignals quitSignals;
        for (const int ignored : quitSignals.keptIgnored())
            qCInfo(appLog).noquote() << QStringLiteral("Signal %1 (%2) was ignored when the app started (as under nohup) "
                                                       "and stays ignored: it will not end the app")
                                            .arg(ignored)
                                            .arg(QString::fromLocal8Bit(strsignal(ignored)));
        QObject::connect(&quitSignals, &QuitSignals::received, &quitter, [&quitter](int signalNumber) {
            qCInfo(appLog).noquote() << QStringLiteral("Signal %1 (%2) asks the app to end")
                                            .arg(signalNumber)
                                            .arg(QString::fromLocal8Bit(strsignal(signalNumber)));
            quitter.request(AppQuitter::Reason::signal);
        });
        window.winId();
        DialogParentOnceShown dialogParent(*window.windowHandle(), model().engine());
        window.show();
        const int code = app.exec();
        model().engine().setDesktopDialogParent({});
        // The translator's children end here, not in the process objects'
        // teardown that would kill them unwaited.
        endClaudeProcesses(ClaudeLimits {}.killGrace);
        qCInfo(appLog) << "Orvane ends with" << code;
        return code;
    }

private:
    static std::unique_ptr<AppModel> makeModel()
    {
        auto engine = std::make_shared<ScreenRecordingEngine>();
        auto transcriber = std::make_shared<SpeechTranscriptionService>();
        auto translator = std::make_shared<ClaudeTranslationService>(std::make_shared<ClaudeTranslatorCore>());
        auto exporter = std::make_shared<SRTSubtitleExporter>();
        auto model = std::make_unique<AppModel>(engine, std::move(transcriber), std::move(translator), std::move(exporter));
        // A finish killed while it made a movie's regular copy left the copy beside it.
        engine->removeAbandonedMovieFiles(model->outputDirectory());
        return model;
    }

    std::unique_ptr<AppModel> m_model;
};

}

int main(int argc, char** argv)
{
    // First, so that it also takes what Qt says while it sets up and ends.
    LogFile log(LogFile::standardPath());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ORVANE_VERSION));
    logStart();
    for (const QString& leftOver : RecordingMarker::takeLeftOver(RecordingMarker::standardFolder()))
        qCWarning(appLog).noquote() << "The last run did not end while it recorded; its recording was left unfinished:"
                                    << leftOver;
    // Before anything reads a setting.
    Defaults::setShared(std::make_shared<JsonFileDefaults>(JsonFileDefaults::standardPath()));
    VelkorApp velkor;
    return velkor.run(app, log);
}
