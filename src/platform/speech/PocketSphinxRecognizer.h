#pragma once

#include "platform/SpeechRecognizer.h"

// pocketsphinx with the models Debian installs. Its languages are the known
// models found under the model folder; their files are looked up there only.
class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    static inline const QString installedModels = QStringLiteral("/usr/share/pocketsphinx/model");

    explicit PocketSphinxRecognizer(QString modelFolder = installedModels);

    bool isAvailable() const override { return true; }
    QList<SpeechLocale> supportedLocales() const override;
    std::optional<SpeechLocale> supportedLocale(const SpeechLocale& equivalentTo) const override;
    std::unique_ptr<SpeechAssetRequest> assetInstallationRequest(const SpeechLocale& locale) const override;
    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const SpeechLocale& locale) override;

private:
    QString m_modelFolder;
};
