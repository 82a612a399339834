#pragma once

#include "core/Types.h"

#include <QCoroTask>

class TranslationService {
public:
    virtual ~TranslationService() = default;

    // Nothing when translation can be used now, otherwise why not. Never fails.
    virtual QCoro::Task<std::optional<VKText>> checkAvailability() = 0;
    // context: the originals of up to three preceding segments, oldest first.
    virtual QCoro::Task<Translation> translate(QString text, QStringList context) = 0;
};
