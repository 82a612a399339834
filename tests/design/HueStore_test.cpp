/*
 * Checks the store that holds hue, saturation and an optional theme, backed by an in-memory
 * settings object. The store reads its values on construction and falls back to defaults for
 * anything unusable. Setting hue and saturation changes memory and sends signals but writes
 * nothing until persist() is called, whereas choosing a theme is written at once. The signal spies
 * and the write counter tell these two paths apart. The closing tests combine the stored theme
 * with the system's light or dark scheme, which is derived from the application palette.
 */
#include "design/QXHueStore.h"

#include "platform/settings/MemoryDefaults.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QPalette>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// Comparisons with NaN are false, so a range check has to be phrased with care to reject it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Counts every notification of a store.
struct Spies {
    // The spies connect here, so only what the store announces after this point is counted.
    explicit Spies(QXHueStore& store)
        : will(&store, &QXHueStore::willChange)
        , hue(&store, &QXHueStore::hueChanged)
        , sat(&store, &QXHueStore::satChanged)
        , theme(&store, &QXHueStore::storedThemeChanged)
    {
    }
    QSignalSpy will, hue, sat, theme;
};

TEST(HueStore, EmptyDefaults)
{
    // Declared before the store, which goes on using it and must not outlive it.
    MemoryDefaults defaults;
    QXHueStore store(QStringLiteral("Velkor_"), defaults);
    // These are the values used when nothing usable is stored. Reading them does not write them
    // back, as the write count of zero below shows.
    EXPECT_EQ(store.hue(), 1.0 / 30);
    EXPECT_EQ(store.sat(), 1);
    EXPECT_EQ(store.storedTheme(), std::nullopt);
    EXPECT_EQ(store.hueKey(), QStringLiteral("Velkor_hue"));
    EXPECT_EQ(store.satKey(), QStringLiteral("Velkor_sat"));
    EXPECT_EQ(store.themeKey(), QStringLiteral("Velkor_theme"));
    EXPECT_EQ(defaults.writeCount(), 0);
}

TEST(HueStore, LoadRules)
{
    struct Case {
        QJsonValue stored;
        double hue;
        double sat;
    };
    const Case cases[] = {
        { QJsonValue(0.4), 0.4, 0.4 },
        { QJsonValue(0.0), 0.0, 0.0 },
        { QJsonValue(1.0), 1.0, 1.0 }, // a loaded hue of 1 stays 1
        { QJsonValue(1.5), 1.0 / 30, 1.5 },
        { QJsonValue(2.0), 1.0 / 30, 2.0 },
        { QJsonValue(2.5), 1.0 / 30, 1 },
        { QJsonValue(-0.2), 1.0 / 30, 1 },
        { QJsonValue(-1.0), 1.0 / 30, 1 },
        { QJsonValue(inf), 1.0 / 30, 1 },
        { QJsonValue(nan), 1.0 / 30, 1 },
        { QJsonValue(QStringLiteral("0.5")), 1.0 / 30, 1 }, // a string is not a number
        { QJsonValue(true), 1.0 / 30, 1 },
        { QJsonValue(QJsonValue::Null), 1.0 / 30, 1 },
    };
    for (const Case& c : cases) {
        // The same value is stored under both keys, so each row shows both ranges: hue takes 0 to
        // 1 and saturation 0 to 2. With 1.5 the hue falls back to 1/30 while the saturation is
        // kept. With 2.5 both fall back, as loading replaces a value out of range and does not
        // clamp it.
        MemoryDefaults defaults(QJsonObject { { QStringLiteral("p.hue"), c.stored }, { QStringLiteral("p.sat"), c.stored } });
        QXHueStore store(QStringLiteral("p."), defaults);
        EXPECT_EQ(store.hue(), c.hue) << c.stored.toVariant().toString().toStdString();
        EXPECT_EQ(store.sat(), c.sat) << c.stored.toVariant().toString().toStdString();
    }
}

TEST(HueStore, ThemeLoadIsExact)
{
    struct Case {
        QJsonValue stored;
        std::optional<QXThemeMode> theme;
    };
    const Case cases[] = {
        { QJsonValue(QStringLiteral("dark")), QXThemeMode::dark },
        { QJsonValue(QStringLiteral("light")), QXThemeMode::light },
        { QJsonValue(QStringLiteral("Dark")), std::nullopt },
        { QJsonValue(QStringLiteral("auto")), std::nullopt },
        { QJsonValue(1.0), std::nullopt },
        { QJsonValue(QJsonValue::Undefined), std::nullopt },
    };
    for (const Case& c : cases) {
        MemoryDefaults defaults;
        // Undefined stands for an absent key, so in that row nothing is written before loading.
        if (!c.stored.isUndefined())
            defaults.setValue(QStringLiteral("Velkor_theme"), c.stored);
        QXHueStore store(QStringLiteral("Velkor_"), defaults);
        // Only the exact lower case words count. "Dark", an unknown word or a number all load as
        // no choice.
        EXPECT_EQ(store.storedTheme(), c.theme) << c.stored.toVariant().toString().toStdString();
    }
}

TEST(HueStore, SetNormalisesAndNotifiesOnlyWhatChanged)
{
    MemoryDefaults defaults;
    QXHueStore store(QStringLiteral("Velkor_"), defaults);
    Spies spies(store);

    // Each change is announced before it is assigned.
    double hueSeenBeforeChange = -1;
    // Records the hue at the first announcement only. -1 marks that nothing has been seen yet,
    // which works because a hue is never negative.
    QObject::connect(&store, &QXHueStore::willChange, [&] {
        if (hueSeenBeforeChange < 0)
            hueSeenBeforeChange = store.hue();
    });

    // The hue wraps, 1.25 to 0.25, and the saturation is clamped, 3 to 2. Both properties change,
    // so willChange is sent twice, once for each.
    store.set(1.25, 3);
    EXPECT_EQ(store.hue(), 0.25);
    EXPECT_EQ(store.sat(), 2);
    EXPECT_EQ(hueSeenBeforeChange, 1.0 / 30);
    EXPECT_EQ(spies.will.count(), 2);
    EXPECT_EQ(spies.hue.count(), 1);
    EXPECT_EQ(spies.sat.count(), 1);

    // Both calls come down to the values already held. The comparison is made after normalising,
    // so 1.25 is no change from 0.25.
    store.set(1.25, 3);
    store.set(0.25, 2);
    EXPECT_EQ(spies.will.count(), 2);

    // The loaded default hue is kept exactly, so re-setting it publishes nothing.
    MemoryDefaults empty;
    QXHueStore fresh(QStringLiteral("Velkor_"), empty);
    QSignalSpy freshWill(&fresh, &QXHueStore::willChange);
    fresh.set(fresh.hue(), fresh.sat());
    EXPECT_EQ(freshWill.count(), 0);

    // Only the saturation differs here, so the hue signal stays at 1 and willChange rises from 2
    // to 3.
    store.set(0.25, 1.5);
    EXPECT_EQ(spies.hue.count(), 1);
    EXPECT_EQ(spies.sat.count(), 2);
    EXPECT_EQ(spies.will.count(), 3);
    EXPECT_EQ(spies.theme.count(), 0);
    EXPECT_EQ(defaults.writeCount(), 0);

    struct Case {
        double hue, sat, expectedHue, expectedSat;
    };
    // Setting a hue of 1 wraps it to 0, unlike loading it. For -1e-20, adding 1 gives exactly 1.0
    // in floating point, which must still end up as 0 and not as 1. NaN becomes a saturation of 0
    // and infinity becomes 2.
    const Case cases[] = {
        { 1.0, 0.5, 0.0, 0.5 },
        { -0.1, -1, 0.9, 0 },
        { 2.25, nan, 0.25, 0 },
        { -1e-20, 2.0, 0.0, 2.0 },
        { 0.5, inf, 0.5, 2 },
    };
    for (const Case& c : cases) {
        store.set(c.hue, c.sat);
        // Wrapping can lose the last bits of the hue, hence the tolerance; a clamped saturation is
        // exact.
        EXPECT_NEAR(store.hue(), c.expectedHue, 1e-12) << c.hue;
        EXPECT_EQ(store.sat(), c.expectedSat) << c.sat;
    }
}

TEST(HueStore, PersistWritesNumbersAndOnlyPersistWrites)
{
    MemoryDefaults defaults(QJsonObject { { QStringLiteral("Velkor_hue"), 0.2 }, { QStringLiteral("Velkor_sat"), 0.8 } });
    QXHueStore store(QStringLiteral("Velkor_"), defaults);
    store.set(0.75, 1.7);
    {
        // A second store on the same settings still sees the old pair, so set() alone has not
        // reached them.
        QXHueStore reloaded(QStringLiteral("Velkor_"), defaults);
        EXPECT_EQ(reloaded.hue(), 0.2);
        EXPECT_EQ(reloaded.sat(), 0.8);
    }
    store.persist();
    EXPECT_EQ(defaults.value(QStringLiteral("Velkor_hue")), QJsonValue(0.75));
    EXPECT_EQ(defaults.value(QStringLiteral("Velkor_sat")), QJsonValue(1.7));
    // Read back through a new store, the numbers are exact and pass the loading rules unchanged.
    QXHueStore reloaded(QStringLiteral("Velkor_"), defaults);
    EXPECT_EQ(reloaded.hue(), 0.75);
    EXPECT_EQ(reloaded.sat(), 1.7);
}

TEST(HueStore, SetThemeAlwaysWritesButNotifiesOnlyAChange)
{
    MemoryDefaults defaults;
    QXHueStore store(QStringLiteral("Velkor_"), defaults);
    Spies spies(store);

    store.setTheme(QXThemeMode::light);
    EXPECT_EQ(store.storedTheme(), QXThemeMode::light);
    EXPECT_EQ(spies.theme.count(), 1);
    EXPECT_EQ(defaults.value(QStringLiteral("Velkor_theme")), QJsonValue(QStringLiteral("light")));

    // Choosing the same theme again adds one write but no signal. The count is taken just before
    // the call, so the check does not depend on how many writes came earlier.
    const int writes = defaults.writeCount();
    store.setTheme(QXThemeMode::light);
    EXPECT_EQ(spies.theme.count(), 1);
    EXPECT_EQ(spies.will.count(), 1);
    EXPECT_EQ(defaults.writeCount(), writes + 1);

    // No persist() is needed for the theme: the new word is in the settings as soon as the call
    // returns.
    store.setTheme(QXThemeMode::dark);
    EXPECT_EQ(spies.theme.count(), 2);
    EXPECT_EQ(defaults.value(QStringLiteral("Velkor_theme")), QJsonValue(QStringLiteral("dark")));
}

TEST(HueStore, EffectiveThemeAndPalette)
{
    struct Case {
        std::optional<QXThemeMode> stored;
        QXColorScheme scheme;
        QXThemeMode expected;
    };
    // A stored theme always wins; the system scheme decides only when nothing is stored.
    const Case cases[] = {
        { std::nullopt, QXColorScheme::light, QXThemeMode::light },
        { std::nullopt, QXColorScheme::dark, QXThemeMode::dark },
        { QXThemeMode::light, QXColorScheme::dark, QXThemeMode::light },
        { QXThemeMode::dark, QXColorScheme::light, QXThemeMode::dark },
        { QXThemeMode::light, QXColorScheme::light, QXThemeMode::light },
    };
    for (const Case& c : cases) {
        MemoryDefaults defaults;
        QXHueStore store(QStringLiteral("Velkor_"), defaults);
        if (c.stored)
            store.setTheme(*c.stored);
        store.set(0.5, 2);
        EXPECT_EQ(store.effectiveTheme(c.scheme), c.expected);
        // The palette takes its theme from the same rule and its hue and saturation from the
        // values just set.
        const QXPalette palette = store.palette(c.scheme);
        EXPECT_EQ(palette.theme, c.expected);
        EXPECT_EQ(palette.hue, 0.5);
        EXPECT_EQ(palette.sat, 2);
    }
}

TEST(HueStore, SystemColorSchemeFollowsTheApplicationPalette)
{
    // The lightness of the window colour, 0 to 255, is split in the middle: 127 is still dark and
    // 128 is light.
    EXPECT_EQ(QXSystemColorScheme::fromWindowLightness(0), QXColorScheme::dark);
    EXPECT_EQ(QXSystemColorScheme::fromWindowLightness(127), QXColorScheme::dark);
    EXPECT_EQ(QXSystemColorScheme::fromWindowLightness(128), QXColorScheme::light);
    EXPECT_EQ(QXSystemColorScheme::fromWindowLightness(255), QXColorScheme::light);

    // The palette belongs to the whole application, so it is saved here and restored on the last
    // line to keep later tests unaffected.
    const QPalette saved = QGuiApplication::palette();
    QPalette light = saved;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    QGuiApplication::setPalette(light);

    // Created after the light palette is in place, so its first answer is already light and the
    // spy starts without a change.
    QXSystemColorScheme source;
    EXPECT_EQ(source.colorScheme(), QXColorScheme::light);
    QSignalSpy changed(&source, &QXColorSchemeSource::colorSchemeChanged);
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QGuiApplication::setPalette(dark);
    // Setting the same palette again must not announce anything, so the count stays at 1.
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(source.colorScheme(), QXColorScheme::dark);
    EXPECT_EQ(changed.count(), 1);
    QGuiApplication::setPalette(saved);
}

}
