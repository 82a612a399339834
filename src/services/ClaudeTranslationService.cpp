/*
 * Forwards both calls of the translation interface to the shared core and returns the core's own
 * task, adding no coroutine in between.
 */
#include "services/ClaudeTranslationService.h"

ClaudeTranslationService::ClaudeTranslationService(std::shared_ptr<ClaudeTranslatorCore> core)
    : core(std::move(core))
{
}

QCoro::Task<std::optional<VKText>> ClaudeTranslationService::checkAvailability()
{
    return core->checkAvailability();
}

QCoro::Task<Translation> ClaudeTranslationService::translate(QString text, QStringList context)
{
    return core->translate(std::move(text), std::move(context));
}
