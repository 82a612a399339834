/*
 * Pins down which granted screen casts are remembered, in what order and under which number. Each
 * test starts from its own empty settings, feeds grants through remember() and reads the result
 * back with list() and restoreToken(). A first argument of 0 stands for a fresh grant from the
 * dialog, any other number for a kept choice started again.
 */
#include "platform/portal/ScreenCastChoices.h"
#include "platform/settings/MemoryDefaults.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
// A screen as a fresh grant describes it: number 0, since none has been given yet, and false for
// "not a window".
ShareableDesktopChoice screen(int width, int height)
{
    return { 0, false, width, height };
}
}

TEST(ScreenCastChoices, EachGrantIsKeptNewestFirstWithItsLatestToken)
{
    MemoryDefaults defaults;
    ScreenCastChoices choices(defaults);
    EXPECT_TRUE(choices.list().empty());

    const auto first = choices.remember(0, screen(1280, 720), QStringLiteral("a"));
    const auto second = choices.remember(0, { 0, true, 640, 480 }, QStringLiteral("b"));
    ASSERT_TRUE(first && second);
    // The numbers must differ, as restoreToken() and forget() find a choice by number alone.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(choices.list(), (std::vector<ShareableDesktopChoice> { { *second, true, 640, 480 }, { *first, false, 1280, 720 } }));

    // Started again, a choice gets the desktop's new token and comes first.
    EXPECT_EQ(choices.remember(*first, screen(1920, 1080), QStringLiteral("a2")), first);
    // The new token replaces "a" in the same entry. Number and entry stay, while the size follows
    // the latest grant, here from 1280 × 720 to 1920 × 1080.
    EXPECT_EQ(choices.restoreToken(*first), QStringLiteral("a2"));
    EXPECT_EQ(choices.list().front(), (ShareableDesktopChoice { *first, false, 1920, 1080 }));

    // A desktop that repeats a token through its dialog means the same choice.
    EXPECT_EQ(choices.remember(0, screen(1920, 1080), QStringLiteral("a2")), first);
    EXPECT_EQ(choices.list().size(), 2u);

    // Without a token a choice cannot be started again.
    EXPECT_EQ(choices.remember(*second, screen(640, 480), std::nullopt), std::nullopt);
    // The grant without a token did more than go unrecorded: it removed the second choice, whose
    // old token no longer counts.
    EXPECT_EQ(choices.list().size(), 1u);
    choices.forget(*first);
    EXPECT_TRUE(choices.list().empty());
    EXPECT_EQ(choices.restoreToken(*first), std::nullopt);
}

// Two fresh grants are the same choice when kind and size agree. The window of 1280 × 720
// therefore stays apart from the screen of 1280 × 720.
TEST(ScreenCastChoices, AnswersForTheSameScreenOrWindowLeaveOneEntryWithTheNewestToken)
{
    MemoryDefaults defaults;
    ScreenCastChoices choices(defaults);
    const auto screenChosen = choices.remember(0, screen(1280, 720), QStringLiteral("a"));
    const auto windowChosen = choices.remember(0, { 0, true, 1280, 720 }, QStringLiteral("w"));
    const auto otherScreen = choices.remember(0, screen(1920, 1080), QStringLiteral("b"));
    ASSERT_TRUE(screenChosen && windowChosen && otherScreen);

    // The dialog answered twice more for the first screen, each time with a new token.
    EXPECT_EQ(choices.remember(0, screen(1280, 720), QStringLiteral("a2")), screenChosen);
    EXPECT_EQ(choices.remember(0, screen(1280, 720), QStringLiteral("a3")), screenChosen);
    // The repeated grants moved the first screen from last to first place, and the other two keep
    // their order behind it.
    EXPECT_EQ(choices.list(), (std::vector<ShareableDesktopChoice> { { *screenChosen, false, 1280, 720 },
                                                                     { *otherScreen, false, 1920, 1080 },
                                                                     { *windowChosen, true, 1280, 720 } }));
    EXPECT_EQ(choices.restoreToken(*screenChosen), QStringLiteral("a3"));

    // A kept choice started again keeps its own number when it now looks like another.
    EXPECT_EQ(choices.remember(*otherScreen, screen(1280, 720), QStringLiteral("b2")), otherScreen);
    // Three entries became two: the restarted screen now has the first screen's size, so it stays
    // under its own number and the first screen's entry goes.
    EXPECT_EQ(choices.list(), (std::vector<ShareableDesktopChoice> { { *otherScreen, false, 1280, 720 },
                                                                     { *windowChosen, true, 1280, 720 } }));

    // A grant that cannot be kept forgets only its own choice.
    EXPECT_EQ(choices.remember(0, { 0, true, 1280, 720 }, std::nullopt), std::nullopt);
    // Number 0 with no token names no kept choice, so the window that looks the same is left
    // alone.
    EXPECT_EQ(choices.list().size(), 2u);
}

TEST(ScreenCastChoices, OnlyAFewAreKeptAndTheOldestGo)
{
    MemoryDefaults defaults;
    ScreenCastChoices choices(defaults);
    std::vector<uint32_t> ids;
    // The width differs each time (100, 101, 102 and so on), because grants of equal size would
    // merge and the limit would never be reached.
    for (int i = 0; i < ScreenCastChoices::kept + 2; ++i)
        ids.push_back(choices.remember(0, screen(100 + i, 100), QStringLiteral("token-%1").arg(i)).value());
    const auto kept = choices.list();
    ASSERT_EQ(kept.size(), size_t(ScreenCastChoices::kept));
    EXPECT_EQ(kept.front().choiceID, ids.back());
    // Two more than the limit were remembered, so exactly the first two must have lost their
    // tokens.
    EXPECT_FALSE(choices.restoreToken(ids[0]));
    EXPECT_FALSE(choices.restoreToken(ids[1]));
}

TEST(ScreenCastChoices, EntriesThatCannotBeStartedAreNotOffered)
{
    MemoryDefaults defaults;
    // Written straight into the settings, past remember(), to give list() entries it has to sort
    // out. Only the first has a number, a token and a size; the second lacks a token, the third
    // has number 0, and the last is not an object.
    defaults.setValue(QStringLiteral("screenCastChoices"),
                      QJsonArray { QJsonObject { { QStringLiteral("id"), 3 }, { QStringLiteral("restoreToken"), QStringLiteral("t") },
                                                 { QStringLiteral("width"), 800 }, { QStringLiteral("height"), 600 } },
                                   QJsonObject { { QStringLiteral("id"), 4 } },
                                   QJsonObject { { QStringLiteral("id"), 0 }, { QStringLiteral("restoreToken"), QStringLiteral("u") } },
                                   QStringLiteral("junk") });
    // The stored entry does not say whether it is a window, and is read as a screen.
    EXPECT_EQ(ScreenCastChoices(defaults).list(), (std::vector<ShareableDesktopChoice> { { 3, false, 800, 600 } }));
}
