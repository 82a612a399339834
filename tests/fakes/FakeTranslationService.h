#pragma once

#include "core/TranslationService.h"
#include "fakes/FakeGate.h"

#include <functional>
#include <memory>

// A scripted translator. "checkAvailability" and "translate" go through
// FakeScript. Translations answer at once with answer(text) unless
// holdTranslations is set; then every call waits for the test to complete or
// fail it by its index.
class FakeTranslationService final : public TranslationService, public FakeScript {
public:
    struct Call {
        QString text;
        QStringList context;
    };

    std::optional<VKText> availability;
    std::function<Translation(const QString& text)> answer = [](const QString& text) {
        return Translation { QStringLiteral("en:") + text, QStringLiteral("ja:") + text };
    };
    bool holdTranslations = false;

    QList<Call> translateCalls;

    QCoro::Task<std::optional<VKText>> checkAvailability() override;
    QCoro::Task<Translation> translate(QString text, QStringList context) override;

    // Held calls not yet completed or failed.
    int pending() const;
    void complete(qsizetype call, Translation translation);
    void complete(qsizetype call); // with answer(text)
    void fail(qsizetype call, std::exception_ptr error);
    using FakeScript::fail;

private:
    QList<std::shared_ptr<QPromise<Translation>>> m_held;
};
