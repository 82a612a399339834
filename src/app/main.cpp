#include "app/AppModel.h"
#include "app/AppQuitter.h"
#include "engine/ScreenRecordingEngine.h"
#include "platform/desktop/DesktopFileReveal.h"
#include "platform/posix/QuitSignals.h"
#include "platform/settings/Defaults.h"
#include "platform/settings/JsonFileDefaults.h"
#include "services/ClaudeTranslationService.h"
#include "services/ClaudeTranslatorCore.h"
#include "services/SRTSubtitleExporter.h"
#include "services/SpeechTranscriptionService.h"
#include "ui/VKWindow.h"

#include <QApplication>
#include <QEvent>

#include <cstdlib>
#include <memory>

namespace {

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
        m_quitter.request();
        return true;
    }

private:
    AppQuitter& m_quitter;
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

    int run(QApplication& app)
    {
        DesktopFileReveal reveal;
        // Ends before the model does: its views read the model to the last.
        VKWindow window(model(), reveal, Defaults::shared());
        AppQuitter quitter(
            model(), [] { QCoreApplication::exit(0); }, [] { std::_Exit(EXIT_FAILURE); });
        CloseAsksTheQuitter closing(quitter);
        window.installEventFilter(&closing);
        QuitSignals quitSignals;
        QObject::connect(&quitSignals, &QuitSignals::received, &quitter, &AppQuitter::request);
        window.show();
        return app.exec();
    }

private:
    static std::unique_ptr<AppModel> makeModel()
    {
        auto engine = std::make_shared<ScreenRecordingEngine>();
        auto transcriber = std::make_shared<SpeechTranscriptionService>();
        auto translator = std::make_shared<ClaudeTranslationService>(std::make_shared<ClaudeTranslatorCore>());
        auto exporter = std::make_shared<SRTSubtitleExporter>();
        return std::make_unique<AppModel>(std::move(engine), std::move(transcriber), std::move(translator),
                                          std::move(exporter));
    }

    std::unique_ptr<AppModel> m_model;
};

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    // Before anything reads a setting.
    Defaults::setShared(std::make_shared<JsonFileDefaults>(JsonFileDefaults::standardPath()));
    VelkorApp velkor;
    return velkor.run(app);
}
