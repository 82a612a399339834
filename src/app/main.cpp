#include "app/AppModel.h"
#include "engine/ScreenRecordingEngine.h"
#include "platform/desktop/DesktopFileReveal.h"
#include "platform/settings/Defaults.h"
#include "platform/settings/JsonFileDefaults.h"
#include "services/ClaudeTranslationService.h"
#include "services/ClaudeTranslatorCore.h"
#include "services/SRTSubtitleExporter.h"
#include "services/SpeechTranscriptionService.h"
#include "ui/VKWindow.h"

#include <QApplication>

#include <memory>

namespace {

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
