/*
 * Keeps screen-cast choices and their restore tokens as a JSON array under one settings key,
 * newest first. Nothing is cached: lookups and changes read the array anew through entries(), and
 * changes write the whole list back through store(). remember() assigns ids, merges entries that
 * mean the same choice and caps the list.
 */
#include "platform/portal/ScreenCastChoices.h"

#include "platform/settings/Defaults.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {
const QString key = QStringLiteral("screenCastChoices");
}

ScreenCastChoices::ScreenCastChoices(Defaults& defaults)
    : m_defaults(defaults)
{
}

std::vector<ScreenCastChoices::Entry> ScreenCastChoices::entries() const
{
    std::vector<Entry> entries;
    for (const QJsonValue& value : m_defaults.value(key).toArray()) {
        const QJsonObject object = value.toObject();
        // Read as a double because toInt() gives 0 for ids above 2147483647, while a double holds
        // every 32-bit id exactly. A missing or non-numeric id becomes 0 and is skipped below.
        const double id = object.value(QStringLiteral("id")).toDouble();
        const QString token = object.value(QStringLiteral("restoreToken")).toString();
        // A file edited by hand keeps only what can be started.
        if (id < 1 || id > 0xffffffff || token.isEmpty())
            continue;
        ShareableDesktopChoice choice;
        choice.choiceID = uint32_t(id);
        choice.window = object.value(QStringLiteral("window")).toBool();
        choice.width = std::max(0, object.value(QStringLiteral("width")).toInt());
        choice.height = std::max(0, object.value(QStringLiteral("height")).toInt());
        entries.push_back({ choice, token });
    }
    return entries;
}

void ScreenCastChoices::store(const std::vector<Entry>& entries)
{
    QJsonArray array;
    for (const Entry& entry : entries)
        array.append(QJsonObject { { QStringLiteral("id"), double(entry.choice.choiceID) },
                                   { QStringLiteral("restoreToken"), entry.token },
                                   { QStringLiteral("window"), entry.choice.window },
                                   { QStringLiteral("width"), entry.choice.width },
                                   { QStringLiteral("height"), entry.choice.height } });
    m_defaults.setValue(key, array);
}

std::vector<ShareableDesktopChoice> ScreenCastChoices::list() const
{
    std::vector<ShareableDesktopChoice> choices;
    for (const Entry& entry : entries())
        choices.push_back(entry.choice);
    return choices;
}

std::optional<QString> ScreenCastChoices::restoreToken(uint32_t choiceID) const
{
    // Ids read from the settings start at 1, so 0 never finds a token.
    for (const Entry& entry : entries())
        if (entry.choice.choiceID == choiceID)
            return entry.token;
    return std::nullopt;
}

std::optional<uint32_t> ScreenCastChoices::remember(uint32_t choiceID, const ShareableDesktopChoice& granted,
                                                    const std::optional<QString>& token)
{
    std::vector<Entry> all = entries();
    // A desktop that hands out the same token again means the same choice; and
    // one entry is kept per screen or window as it is named (its kind and
    // size), the newest token replacing the older.
    const auto same = [&](const Entry& entry) {
        if (entry.choice.choiceID == choiceID)
            return true;
        // When no token is given only the id can match, so other entries of the same kind and size
        // are left alone.
        return token
            && (entry.token == *token
                || (entry.choice.window == granted.window && entry.choice.width == granted.width
                    && entry.choice.height == granted.height));
    };
    const auto found = std::find_if(all.begin(), all.end(), same);
    const bool startedAgain = std::any_of(all.begin(), all.end(), [&](const Entry& entry) { return entry.choice.choiceID == choiceID; });
    // The id that was started wins over a match by token or size, so the caller's id stays good.
    // With entries 5 (token A) and 3 (token B), starting 3 and receiving A keeps id 3, and both
    // old entries are removed below. An id that is not in the list is not taken over; 0 marks that
    // a new one is needed.
    uint32_t id = startedAgain ? choiceID : found != all.end() ? found->choice.choiceID : 0;
    all.erase(std::remove_if(all.begin(), all.end(), same), all.end());
    // The matches are already erased here, so a grant without a token drops the choice that was
    // started.
    if (!token || token->isEmpty()) {
        store(all);
        return std::nullopt;
    }
    if (id == 0) {
        // One above the highest id left: 2 and 7 give 8, an empty list gives 1.
        for (const Entry& entry : all)
            id = std::max(id, entry.choice.choiceID);
        ++id;
    }
    ShareableDesktopChoice choice = granted;
    choice.choiceID = id;
    // Inserting at the front keeps the list newest first, so the cut below drops the entries that
    // were granted longest ago.
    all.insert(all.begin(), { choice, *token });
    if (all.size() > size_t(kept))
        all.resize(size_t(kept));
    store(all);
    return id;
}

void ScreenCastChoices::forget(uint32_t choiceID)
{
    std::vector<Entry> all = entries();
    // An unknown id removes nothing, and the list is written back with the entries it had.
    all.erase(std::remove_if(all.begin(), all.end(), [&](const Entry& entry) { return entry.choice.choiceID == choiceID; }),
              all.end());
    store(all);
}
