#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/speech/SpeechModelFile.h"

// whisper.cpp with one multilingual model for every language, fetched into the
// model folder the first time it is needed.
class WhisperRecognizer final : public SpeechRecognizer {
public:
    explicit WhisperRecognizer(SpeechModelFile model = SpeechModelFile::whisperBase(),
                               QString modelFolder = defaultSpeechModelFolder(), int threads = 0);

    QString modelPath() const;

    bool isAvailable() const override { return true; }
    QList<SpeechLocale> supportedLocales() const override;
    std::optional<SpeechLocale> supportedLocale(const SpeechLocale& equivalentTo) const override;
    // Null when the model file is in place (it is then used as it is).
    std::unique_ptr<SpeechAssetRequest> assetInstallationRequest(const SpeechLocale& locale) const override;
    // Renamed beside itself as ".corrupt-<time>", kept for a look.
    bool setAsideUnloadableModel(const SpeechLocale& locale) override;
    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const SpeechLocale& locale) override;

private:
    SpeechModelFile m_model;
    QString m_modelFolder;
    int m_threads;
};
