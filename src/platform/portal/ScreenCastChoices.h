#pragma once

#include "platform/ShareableContent.h"

#include <QString>

#include <optional>
#include <vector>

class Defaults;

// The choices made in the desktop's dialog that it let us keep: each with the
// restore token that starts it again without the dialog, and what it was (a
// screen or a window, its size) to name it by. Kept in the user defaults,
// newest first.
class ScreenCastChoices {
public:
    // Only a few are offered; the oldest go.
    static constexpr int kept = 4;

    explicit ScreenCastChoices(Defaults& defaults);

    std::vector<ShareableDesktopChoice> list() const;
    std::optional<QString> restoreToken(uint32_t choiceID) const;
    // Keeps what a start granted under its choice (a new one for the dialog,
    // choice 0) with the newest token, in place of any kept one of the same
    // kind and size; returns its ID. A grant without a token cannot be started
    // again and forgets the choice.
    std::optional<uint32_t> remember(uint32_t choiceID, const ShareableDesktopChoice& granted, const std::optional<QString>& token);
    void forget(uint32_t choiceID);

private:
    struct Entry {
        ShareableDesktopChoice choice;
        QString token;
    };
    std::vector<Entry> entries() const;
    void store(const std::vector<Entry>& entries);

    Defaults& m_defaults;
};
