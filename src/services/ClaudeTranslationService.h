/*
 * Adapts the translator core to the app's translation interface; the core is held by shared
 * pointer, so other owners can use the same child and gate.
 */
#pragma once

#include "core/TranslationService.h"
#include "services/ClaudeTranslatorCore.h"

#include <memory>

// The app's translator: everything is done by its core.
class ClaudeTranslationService : public TranslationService {
public:
    explicit ClaudeTranslationService(std::shared_ptr<ClaudeTranslatorCore> core);

    QCoro::Task<std::optional<VKText>> checkAvailability() override;
    QCoro::Task<Translation> translate(QString text, QStringList context) override;

    const std::shared_ptr<ClaudeTranslatorCore> core;
};
