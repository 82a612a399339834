/*
 * Checks the decibel arithmetic behind the level meters, then the painted bars and the card that
 * holds them. The peak takes its clock as an argument, so hold and fall come out the same on each
 * run. The card tests push levels through the fixture's engine and spin the event loop until a bar
 * reports them, since a test cannot count on them arriving within the call.
 */
#include "UIFixture.h"

#include "ui/LevelsCard.h"
#include "ui/VKLabel.h"

#include <cmath>

using design_testing::near;
using design_testing::rgb;

TEST(LevelMeterTest, FractionIsLinearInDecibelsFromMinus60)
{
    // Silence has no finite decibel value and 0.000001 is -120 dB, so both clamp to 0; 0.001 is
    // -60 dB, the floor itself. At the other end 2 is about +6 dB and clamps to 1.
    EXPECT_FLOAT_EQ(meterFraction(0), 0);
    EXPECT_FLOAT_EQ(meterFraction(0.000001f), 0);
    EXPECT_FLOAT_EQ(meterFraction(0.001f), 0);
    EXPECT_FLOAT_EQ(meterFraction(1), 1);
    EXPECT_FLOAT_EQ(meterFraction(2), 1);
    EXPECT_NEAR(meterFraction(0.5f), (60 - 6.0206) / 60, 1e-4);
    EXPECT_LT(meterFraction(0.5f), 0.9f);
    EXPECT_EQ(levelText(0), QStringLiteral("-∞ dB"));
    EXPECT_EQ(levelText(0.0005f), QStringLiteral("-∞ dB"));
    EXPECT_EQ(levelText(0.5f), QStringLiteral("-6.0 dB"));
}

TEST(LevelMeterTest, PeakHoldsThenFallsTwentyDecibelsPerSecondAtMostFourPerStep)
{
    PeakHold hold;
    hold.update(1.0f, 100.0);
    EXPECT_FLOAT_EQ(hold.value, 1.0f);
    // Held for 1.5 s whatever the level does.
    hold.update(0.1f, 100.5);
    hold.update(0.2f, 101.5);
    EXPECT_FLOAT_EQ(hold.value, 1.0f);
    // Then each step falls 20 dB per second of its own time, counting at most 0.2 s.
    hold.update(0.1f, 101.6);
    // 0.1 s since the last update at 20 dB per second takes off 2 dB.
    EXPECT_NEAR(20 * std::log10(hold.value), -2.0, 1e-3);
    hold.update(0.1f, 102.6);
    // A full second passed, but 0.2 s of it counts: 4 dB more, from -2 to -6.
    EXPECT_NEAR(20 * std::log10(hold.value), -6.0, 1e-3);
    // Never below the current level.
    for (double t = 102.8; t < 110; t += 0.2)
        hold.update(0.1f, t);
    EXPECT_FLOAT_EQ(hold.value, 0.1f);
    // A new, higher level raises it at once.
    hold.update(0.7f, 110.1);
    EXPECT_FLOAT_EQ(hold.value, 0.7f);
    EXPECT_DOUBLE_EQ(hold.heldAt, 110.1);
}

class LevelsCardTest : public UITest { };

TEST_F(LevelsCardTest, BarsShowTheThreeZonesAndTheMarker)
{
    auto* bar = place(new MeterBar, { 300, 10 });
    const QXPalette& palette = scope->palette();
    QImage image = grab(bar);
    EXPECT_TRUE(near(pixel(image, 150, 5), VKStyle::gray(VKGray::controlFill, QXThemeMode::dark), 1));

    bar->setLevel(1.0f, 10.0);
    image = grab(bar);
    // The 60 dB are spread evenly over 300 pixels, 5 to the decibel, so x = 280 stands for -4 dB
    // and x = 297 for -0.6 dB.
    EXPECT_TRUE(near(pixel(image, 100, 5), rgb(palette.accentFill), 1));
    EXPECT_TRUE(near(pixel(image, 280, 5), VKStyle::warnAmber(), 1));
    EXPECT_TRUE(near(pixel(image, 297, 5), VKStyle::alertRed(), 1));

    bar->setLevel(0.5f, 10.1);
    image = grab(bar);
    EXPECT_TRUE(near(pixel(image, 200, 5), rgb(palette.accentFill), 1));
    // The fill ends near x = 270 (0.8997 of 300), so 275 is back to the unlit gray.
    EXPECT_TRUE(near(pixel(image, 275, 5), VKStyle::gray(VKGray::controlFill, QXThemeMode::dark), 1));
    // The held peak of 1.0 still marks the right edge in red.
    EXPECT_TRUE(near(pixel(image, 298, 5), VKStyle::alertRed(), 1));
}

// After speech, digital silence is one level that never changes again: the
// marker must fall all the same, past the -60 dB floor, and then stay down.
TEST_F(LevelsCardTest, MarkerFallsWhileTheLevelStaysTheSame)
{
    makeModel();
    auto* card = place(new LevelsCard(*model), { 372, 200 });
    MeterBar* bar = card->microphoneMeter()->left();
    engine->emitLevels({ 0.9f, 0.9f }, {});
    ASSERT_TRUE(testing_support::spinUntil([&] { return bar->level() == 0.9f; }));
    // From 0.9 the marker has about 59 dB to fall, roughly 3 s after the hold. No further level is
    // emitted, so the bar has to keep the fall going itself.
    engine->emitLevels({ 0.0f, 0.0f }, {});
    ASSERT_TRUE(testing_support::spinUntil([&] { return bar->level() == 0.0f; }));
    EXPECT_GT(meterFraction(bar->hold().value), 0.9f) << "held first";

    // 60 dB at 20 dB per second after 1.5 s of hold; slow steps fall less each.
    EXPECT_TRUE(testing_support::spinUntil([&] { return meterFraction(bar->hold().value) == 0; }, std::chrono::seconds(60)))
        << "the marker still stands at " << 20 * std::log10(bar->hold().value) << " dB";
}

TEST_F(LevelsCardTest, RowsFollowTheModelAndTheLanguage)
{
    makeModel();
    model->setLanguage(VKLanguage::english);
    auto* card = place(new LevelsCard(*model), { 372, 200 });
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Audio Levels"));
    EXPECT_EQ(card->rowLabels().at(1)->text(), QStringLiteral("System Audio"));
    EXPECT_EQ(card->rowLabels().at(0)->width(), 126);
    EXPECT_EQ(card->scaleSpacer()->width(), 126);
    // Equal offsets put the decibel marks right over the bars, whichever width the language gives
    // the label column.
    EXPECT_EQ(card->scale()->x() - card->scaleSpacer()->x(), card->microphoneMeter()->x() - card->rowLabels().at(0)->x());
    EXPECT_EQ(card->rows().at(0)->accessibleDescription(), QStringLiteral("L -∞ dB, R -∞ dB"));

    engine->emitLevels({ 0.5f, 1.0f }, { 0.1f, 0.0f });
    ASSERT_TRUE(testing_support::spinUntil([&] { return card->microphoneMeter()->left()->level() == 0.5f; }));
    EXPECT_FLOAT_EQ(card->microphoneMeter()->right()->level(), 1.0f);
    EXPECT_FLOAT_EQ(card->systemMeter()->left()->level(), 0.1f);
    EXPECT_EQ(card->rows().at(0)->accessibleDescription(), QStringLiteral("L -6.0 dB, R 0.0 dB"));

    model->setLanguage(VKLanguage::chinese);
    EXPECT_EQ(card->rowLabels().at(0)->text(), QStringLiteral("麥克風"));
    EXPECT_EQ(card->rowLabels().at(0)->width(), 84);
}

TEST(MeterScaleTest, LabelsStayInsideTheScale)
{
    // Linear positions would be 0 and 300; they are held 15 pixels in from the ends, while -30 dB
    // keeps its true middle.
    EXPECT_DOUBLE_EQ(MeterScale::markCenter(-60, 300), 15);
    EXPECT_DOUBLE_EQ(MeterScale::markCenter(0, 300), 285);
    EXPECT_DOUBLE_EQ(MeterScale::markCenter(-30, 300), 150);
}
