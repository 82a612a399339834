/*
 * Checks what a MessageBanners widget shows for the model's error message and translation warning.
 * Messages go in through the model's setters; the tests then read the banners' text, colour, place
 * and visibility, and look in the model for the effect of a close button. The model has to exist
 * before makeBanners(), which dereferences it.
 */
#include "UIFixture.h"

#include "ui/MessageBanners.h"
#include "ui/VKButton.h"
#include "ui/VKSelectableText.h"

#include <QVBoxLayout>

class BannersTest : public UITest {
protected:
    // Null until makeBanners() runs. The banners and the widget below are children of the column
    // and are deleted with it.
    MessageBanners* banners = nullptr;
    QWidget* column = nullptr;
    QWidget* below = nullptr;

    void makeBanners()
    {
        column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        banners = new MessageBanners(*model, column);
        layout->addWidget(banners);
        // A marker whose y tells the height used above it: with no margins it sits at 0 while the
        // banners are hidden, and a visible banner pushes it down by its own height plus the
        // spacing of 10.
        below = new QWidget(column);
        below->setFixedHeight(20);
        layout->addWidget(below);
        // Takes the rest of the 400 pixels, so that the widgets stay packed at the top.
        layout->addStretch();
        place(column, { 500, 400 });
    }

    // The prefix tells which language field was shown: "denied" becomes "zh:denied", "denied" and
    // "ja:denied".
    static VKText text(const QString& en) { return { QStringLiteral("zh:") + en, en, QStringLiteral("ja:") + en }; }
};

TEST_F(BannersTest, NothingTakesSpaceWithoutMessages)
{
    makeModel();
    makeBanners();
    EXPECT_FALSE(banners->isVisible());
    EXPECT_EQ(below->y(), 0);
}

TEST_F(BannersTest, ErrorStandsAboveTheWarningAndEachClosesAlone)
{
    makeModel();
    model->setLanguage(VKLanguage::english);
    makeBanners();
    // The warning is set first, so the error standing on top cannot come from the order of
    // arrival.
    model->setTranslationWarning(text(QStringLiteral("Translation failed: no claude")));
    model->setErrorMessage(text(QStringLiteral("Could not start recording: denied")));
    layout(column);
    ASSERT_TRUE(banners->errorBanner()->isVisible());
    ASSERT_TRUE(banners->warningBanner()->isVisible());
    EXPECT_LT(banners->errorBanner()->y(), banners->warningBanner()->y());
    EXPECT_EQ(banners->errorBanner()->message()->text(), QStringLiteral("Could not start recording: denied"));
    EXPECT_EQ(banners->errorBanner()->closeButton()->face().text, QStringLiteral("Close"));
    EXPECT_EQ(banners->errorBanner()->color(), VKStyle::alertRed());
    EXPECT_EQ(banners->warningBanner()->color(), VKStyle::warnAmber());
    EXPECT_TRUE(banners->errorBanner()->message()->textInteractionFlags() & Qt::TextSelectableByMouse);

    click(banners->errorBanner()->closeButton());
    EXPECT_FALSE(model->errorMessage().has_value());
    EXPECT_TRUE(model->translationWarning().has_value());
    EXPECT_FALSE(banners->errorBanner()->isVisible());
    EXPECT_TRUE(banners->warningBanner()->isVisible());

    // Brings the error back, so that the warning is also closed while both are present.
    model->setErrorMessage(text(QStringLiteral("again")));
    click(banners->warningBanner()->closeButton());
    EXPECT_FALSE(model->translationWarning().has_value());
    EXPECT_TRUE(model->errorMessage().has_value());
}

TEST_F(BannersTest, LongMessagesWrapWithTheIconAndButtonAtTheTop)
{
    makeModel();
    model->setLanguage(VKLanguage::english);
    makeBanners();
    QString longText;
    // 30 times 43 characters, 1290 in all, far more than three lines of a 500 pixel column hold.
    for (int i = 0; i < 30; ++i)
        longText += QStringLiteral("The engine could not write the movie file. ");
    model->setErrorMessage(text(longText));
    layout(column);
    VKBanner* banner = banners->errorBanner();
    EXPECT_GT(banner->message()->height(), 3 * banner->message()->fontMetrics().height());
    // A button centred on the tall text would sit much lower than 8.
    EXPECT_EQ(banner->closeButton()->y(), 8);
    EXPECT_EQ(banner->message()->text(), longText);
}

TEST_F(BannersTest, LanguageSwitchShowsTheOtherField)
{
    makeModel();
    model->setLanguage(VKLanguage::english);
    makeBanners();
    model->setErrorMessage(text(QStringLiteral("denied")));
    // Switched after the message was set, so the banner has to choose its text again.
    model->setLanguage(VKLanguage::japanese);
    EXPECT_EQ(banners->errorBanner()->message()->text(), QStringLiteral("ja:denied"));
    EXPECT_EQ(banners->errorBanner()->closeButton()->face().text, QStringLiteral("閉じる"));
}
