#include "app/AppModel.h"
#include "engine/ScreenRecordingEngine.h"
#include "platform/Defaults.h"
#include "platform/FileReveal.h"
#include "platform/JsonFileDefaults.h"
#include "services/ClaudeTranslationService.h"
#include "services/ClaudeTranslatorCore.h"
#include "services/SRTSubtitleExporter.h"
#include "ui/VKWindow.h"

#include <QApplication>

#include <memory>

#if __has_include("services/SpeechTranscriptionService.h")
#include "services/SpeechTranscriptionService.h"
#define ORVANE_HAS_SPEECH 1
#else
#define ORVANE_HAS_SPEECH 0
#endif

namespace {

#if !ORVANE_HAS_SPEECH
// Until the speech service is built in: no speech languages, so recordings run
// without a transcript.
class NoSpeechTranscription final : public TranscriptionService {
public:
    QCoro::Task<QList<SpeechLocale>> supportedLocales() override { co_return {}; }
    QCoro::Task<void> prepare(SpeechLocale) override { co_return; }
    void setOnVolatile(VolatileCallback) override {}
    void setOnFinal(FinalCallback) override {}
    QCoro::Task<void> start(SpeechLocale) override { co_return; }
    void append(AudioBufferPtr, double) override {}
    QCoro::Task<void> stop() override { co_return; }
};
#endif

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
#if ORVANE_HAS_SPEECH
        auto transcriber = std::make_shared<SpeechTranscriptionService>();
#else
        auto transcriber = std::make_shared<NoSpeechTranscription>();
#endif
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
