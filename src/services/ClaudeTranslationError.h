#pragma once

#include "core/VKText.h"

#include <stdexcept>

// Every failure of the translation side that the system words itself.
class ClaudeTranslationError : public VKTextError {
public:
    using VKTextError::VKTextError;
};

// A failure of the operating system (opening a file, starting a child),
// passed on with its own description.
class ClaudeSystemError : public std::runtime_error {
public:
    explicit ClaudeSystemError(const QString& description)
        : std::runtime_error(description.toStdString())
    {
    }
};

// The texts of the translation side.
namespace ClaudeTexts {
VKText notSignedIn();
VKText runTimedOut(double seconds);
VKText exitCode(int status);

VKText sendFailed();
VKText endedUnexpectedly();
VKText hasEnded();
VKText translationTimedOut(double seconds);
VKText unreadableData();
VKText claudeErrorPrefix();
VKText unreadableTranslationPrefix();
VKText emptyResult();

VKText notFound();
VKText startFailedPrefix();

VKText notFoundLong();
VKText unavailablePrefix();
}
