// Renders the main window offscreen, over the test fakes, to PNG files: in
// each interface language, idle after launch and during a recording with a
// transcript. scripts/render-window.sh runs it.
#include "app/AppModel.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeRecordingEngine.h"
#include "fakes/FakeSubtitleExporter.h"
#include "fakes/FakeTranscriptionService.h"
#include "fakes/FakeTranslationService.h"
#include "platform/FileReveal.h"
#include "platform/settings/Defaults.h"
#include "platform/settings/MemoryDefaults.h"
#include "support/TestSupport.h"
#include "ui/MainView.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>
#include <memory>

namespace {

// The view needs a FileReveal, but a render run has no use for opening folders, so both calls do
// nothing.
class NoFileReveal final : public FileReveal {
public:
    void revealFiles(const QStringList&) override { }
    void openFolder(const QString&) override { }
};

struct Sentence {
    const char* original;
    const char* english;
    const char* japanese;
};

// The last entry has null translations: record() leaves its request unanswered, so the picture
// also holds a sentence still waiting for its translation.
const Sentence talk[] = {
    { "大家好，今天我們來看新版本的錄影功能。", "Hello everyone, today we look at the recording features of the new version.",
      "皆さん、こんにちは。今日は新しいバージョンの録画機能を見ていきます。" },
    { "每一台攝影機都會存成自己的檔案。", "Every camera is saved to a file of its own.", "カメラごとに別々のファイルとして保存されます。" },
    { "字幕會在錄影結束後自動寫好。", nullptr, nullptr },
};

// Owns the fakes, the model and the view of one window. The constructor leaves it idle, record()
// moves it into a recording, and save() can be called in either state.
class Scene {
public:
    Scene()
    {
        // Has to come before the view is built, since the view is given whatever
        // Defaults::shared() returns at that moment.
        Defaults::setShared(std::make_shared<MemoryDefaults>());
        engine->targets = { { QStringLiteral("display-1"), CaptureTarget::Kind::display, 1, { QStringLiteral("整個螢幕：螢幕 1（1920×1080）"), QStringLiteral("Entire Display: Display 1 (1920×1080)"), QStringLiteral("画面全体：ディスプレイ 1（1920×1080）") } } };
        engine->cameras = { { QStringLiteral("cam-1"), QStringLiteral("HD Webcam") } };
        engine->microphones = { { QStringLiteral("mic-1"), QStringLiteral("USB Microphone") } };
        transcriber->locales = { SpeechLocale { QStringLiteral("en-US") }, SpeechLocale { QStringLiteral("zh-TW") } };
        // Held requests stay open until record() answers them, so which sentences have a
        // translation is decided there.
        translator->holdTranslations = true;
        // The clock of the recording shows a minute and a half.
        clock->wallNow = QDateTime::currentDateTime().addSecs(-95);
        model = std::make_unique<AppModel>(engine, transcriber, translator, exporter, clock);
        testing_support::await(model->bootstrap());
        model->setSelectedLocaleID(QStringLiteral("zh-TW"));
        model->setOutputDirectory(QStringLiteral("/home/user/Videos/Orvane"));
        model->setCameraEnabled(1, true);
        model->setCameraDevice(1, QStringLiteral("cam-1"));
        testing_support::drainEvents(40);
        view = std::make_unique<MainView>(*model, reveal, Defaults::shared());
        view->resize(1100, 760);
        view->show();
    }

    void record()
    {
        model->toggleRecording();
        // The sentences below belong to a running recording, so events are run until the model has
        // reached that phase.
        testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::recording); });
        double start = 2;
        // Index of the request to answer. It counts on even when a sentence is left unanswered, in
        // step with the sentences emitted.
        int held = 0;
        for (const Sentence& sentence : talk) {
            transcriber->emitFinal({ QUuid::createUuid(), start, start + 4, QString::fromUtf8(sentence.original), std::nullopt,
                                     std::nullopt });
            testing_support::spinUntil([&] { return translator->pending() > 0; });
            if (sentence.english)
                translator->complete(held, { QString::fromUtf8(sentence.english), QString::fromUtf8(sentence.japanese) });
            ++held;
            testing_support::drainEvents(20);
            // Each sentence lasts 4 s, so the starts 2, 7.5 and 13 leave gaps of 1.5 s.
            start += 5.5;
        }
        transcriber->emitVolatile(QStringLiteral("接下來我們打開設定"));
        engine->emitLevels({ 0.32f, 0.28f }, { 0.55f, 0.6f });
        testing_support::drainEvents(40);
    }

    bool save(VKLanguage language, const QString& path)
    {
        // The language change may reach the widgets through queued events, so they are run before
        // the window is grabbed.
        model->setLanguage(language);
        testing_support::drainEvents(20);
        // Quality 0 is PNG's strongest compression; the picture is the same.
        return view->grab().toImage().save(path, "PNG", 0);
    }

private:
    // Members are destroyed in reverse order: the view goes before the model it was built on, and
    // the model before this object's hold on the fakes.
    std::shared_ptr<FakeRecordingEngine> engine = std::make_shared<FakeRecordingEngine>();
    std::shared_ptr<FakeTranscriptionService> transcriber = std::make_shared<FakeTranscriptionService>();
    std::shared_ptr<FakeTranslationService> translator = std::make_shared<FakeTranslationService>();
    std::shared_ptr<FakeSubtitleExporter> exporter = std::make_shared<FakeSubtitleExporter>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    NoFileReveal reveal;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainView> view;
};

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Exit status 2 means a wrong argument count or a folder that can't be made; 1 at the end
    // means at least one picture failed to save.
    if (argc != 2 || !QDir().mkpath(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: orvane-render-window <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const std::pair<VKLanguage, const char*> languages[] = {
        { VKLanguage::english, "en" }, { VKLanguage::chinese, "zh" }, { VKLanguage::japanese, "ja" }
    };
    Scene scene;
    bool saved = true;
    // save() stands on the left of && so that it still runs after an earlier failure and the
    // remaining pictures are written.
    for (const auto& [language, code] : languages)
        saved = scene.save(language, folder.filePath(QStringLiteral("window-idle-%1.png").arg(QLatin1String(code)))) && saved;
    // Nothing here ends the recording, so the idle pictures have to be taken first.
    scene.record();
    for (const auto& [language, code] : languages)
        saved = scene.save(language, folder.filePath(QStringLiteral("window-recording-%1.png").arg(QLatin1String(code)))) && saved;
    return saved ? 0 : 1;
}
