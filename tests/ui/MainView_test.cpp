/*
 * Builds the whole main view over the fixture's model and checks its layout, its colours and what
 * assistive technology reads from it. A view test makes the model first, then the view inside a
 * shown host; after that it changes the model, the hue store or a fake desktop scheme and looks at
 * widgets, pixels or accessible interfaces. Changes that add or hide widgets get a layout pass or
 * a run of the event loop before the result is read. Two tests do without that view: one runs the
 * settings migration on in-memory defaults, the other shows the real window to count its start-up
 * calls.
 */
#include "UIFixture.h"

#include "design/QXHueRing.h"
#include "design/QXHueStore.h"
#include "design/QXHueWheel.h"
#include "design/QXSegmented.h"
#include "design/QXPopoverCard.h"
#include "ui/LevelsCard.h"
#include "ui/MainView.h"
#include "ui/MessageBanners.h"
#include "ui/OutputFilesCard.h"
#include "ui/RecordBar.h"
#include "ui/SettingsCard.h"
#include "ui/TranscriptCard.h"
#include "ui/VKSelectableText.h"
#include "design/QXHueButton.h"
#include "ui/CameraCard.h"
#include "ui/VKButton.h"
#include "ui/VKCheckbox.h"
#include "ui/VKLanguageSelector.h"
#include "ui/VKPopup.h"
#include "ui/VKWindow.h"

#include <QAccessible>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>

#include <cmath>

namespace {

// The desktop's scheme as a test sets it.
class FixedScheme final : public QXColorSchemeSource {
public:
    explicit FixedScheme(QXColorScheme scheme)
        : m_scheme(scheme)
    {
    }
    QXColorScheme colorScheme() const override { return m_scheme; }
    void set(QXColorScheme scheme)
    {
        // Stored before the signal goes out, so a listener that asks back gets the new scheme. The
        // signal also goes out when the scheme is unchanged, which the palette test uses.
        m_scheme = scheme;
        emit colorSchemeChanged();
    }

private:
    QXColorScheme m_scheme;
};

}

TEST(MainViewHueStoreTest, MovesTheOlderHueSettingOnce)
{
    struct Case {
        QJsonObject before;
        QJsonValue hue; // Velkor_hue afterwards
        // Also true when the older key was not there to begin with, as in the empty case.
        bool legacyGone;
    };
    const QString legacy = QStringLiteral("Velkor.accentHue");
    const QString key = QStringLiteral("Velkor_hue");
    // A number in range moves to the new key: 0.4 is carried over, 1.5 and -0.2 are dropped. A hue
    // already under the new key wins, so 0.2 stays and 0.7 goes. A string is not a hue and stays
    // where it was.
    const Case cases[] = {
        { { { legacy, 0.4 } }, 0.4, true },
        { { { legacy, 1.5 } }, QJsonValue::Undefined, true },
        { { { legacy, -0.2 } }, QJsonValue::Undefined, true },
        { { { legacy, 0.7 }, { key, 0.2 } }, 0.2, true },
        { { { legacy, QStringLiteral("0.3") } }, QJsonValue::Undefined, false },
        { {}, QJsonValue::Undefined, true },
    };
    for (const Case& c : cases) {
        MemoryDefaults defaults(c.before);
        auto store = MainView::makeHueStore(defaults);
        // Undefined is what a missing key reads as, so those cases also check that nothing was
        // written.
        EXPECT_EQ(defaults.value(key), c.hue) << QJsonDocument(c.before).toJson().constData();
        EXPECT_EQ(!defaults.contains(legacy), c.legacyGone) << QJsonDocument(c.before).toJson().constData();
        if (c.hue.isDouble())
            EXPECT_DOUBLE_EQ(store->hue(), c.hue.toDouble());
        else
            EXPECT_DOUBLE_EQ(store->hue(), QXHueStore::defaultHue);
    }
}

class MainViewTest : public UITest {
protected:
    // Not owned: the view's constructor takes the source over and the host owns the view, so
    // neither pointer may be used once the host is gone.
    FixedScheme* scheme = nullptr;
    MainView* view = nullptr;

    // Needs makeModel() first, because the view is bound to *model. The host has to be shown as
    // well: isVisible() is false for a child of a hidden window, and rightColumnViews() relies on
    // it.
    MainView& makeView(QXColorScheme desktop = QXColorScheme::dark)
    {
        auto source = std::make_unique<FixedScheme>(desktop);
        // Taken before the move, which leaves source empty.
        scheme = source.get();
        view = new MainView(*model, reveal, Defaults::shared(), std::move(source));
        host = std::make_unique<QWidget>();
        view->setParent(host.get());
        host->resize(1000, 760);
        view->resize(1000, 760);
        host->show();
        layout(view);
        return *view;
    }

    // The widgets shown in the right column, in layout order. Layout items without a widget, such
    // as spacers, give null and are skipped, and so are hidden widgets that are still in the
    // layout.
    QList<QWidget*> rightColumnViews() const
    {
        QList<QWidget*> shown;
        QLayout* column = view->rightColumn()->layout();
        for (int i = 0; i < column->count(); ++i)
            if (QWidget* w = column->itemAt(i)->widget(); w && w->isVisible())
                shown << w;
        return shown;
    }
};

TEST_F(MainViewTest, TwoColumnsWithTheLeftOne372Wide)
{
    makeModel();
    makeView();
    EXPECT_EQ(view->minimumSize(), QSize(943, 720));
    EXPECT_EQ(view->leftColumn()->width(), 372);
    EXPECT_EQ(view->leftColumn()->x(), 10);
    EXPECT_EQ(view->rightColumn()->x(), 10 + 372 + 10);
    EXPECT_EQ(view->rightColumn()->width(), 1000 - 10 - 372 - 10 - 10);
    EXPECT_EQ(view->settingsCard()->parentWidget(), view->leftColumn());
    EXPECT_EQ(view->levelsCard()->parentWidget(), view->leftColumn());
    EXPECT_LT(view->settingsCard()->y(), view->levelsCard()->y());
    // The levels card takes what is left of the column.
    EXPECT_EQ(view->levelsCard()->geometry().bottom(), view->leftColumn()->height() - 1);
    EXPECT_EQ(view->recordBar()->y(), 0);
}

TEST_F(MainViewTest, OutputFilesCardIsThereOnlyWhileFilesAreListed)
{
    makeModel();
    makeView();
    // The card is absent, not just hidden, when no files are listed: the accessor gives null
    // before the first file and again after the list is emptied, so a pointer to it must not be
    // kept across that change.
    EXPECT_EQ(view->outputFilesCard(), nullptr);
    EXPECT_FALSE(rightColumnViews().contains(view->banners()));
    model->setLastOutputFiles({ QStringLiteral("/tmp/Recording.mov") });
    layout(view);
    ASSERT_NE(view->outputFilesCard(), nullptr);
    EXPECT_TRUE(rightColumnViews().contains(view->outputFilesCard()));
    model->setLastOutputFiles({});
    layout(view);
    EXPECT_EQ(view->outputFilesCard(), nullptr);
}

TEST_F(MainViewTest, HueCardFloatsAtTheTopRightAndAClickAnywhereElseClosesIt)
{
    makeModel();
    makeView();
    EXPECT_FALSE(view->hueCard()->isVisible());
    view->hueOpen().setValue(true);
    layout(view);
    ASSERT_TRUE(view->hueCard()->isVisible());
    // cardRect() is in the hue card's own coordinates, so it is moved into the view's.
    // QRect::right() is the last column inside, hence the + 1 below: the card ends at 1000 - 22 =
    // 978.
    const QRect card = view->hueCard()->cardRect().translated(view->hueCard()->pos());
    EXPECT_EQ(card.top(), 78);
    EXPECT_EQ(card.right() + 1, view->width() - 22);
    EXPECT_EQ(view->tapCatcher()->geometry(), view->rect());

    // A click on a card lands on the catcher and does nothing else.
    const QString before = model->outputDirectory();
    const QPoint onSettings = view->settingsCard()->mapTo(view, view->settingsCard()->rect().center());
    // The event goes straight to the catcher. Its geometry equals the view's rectangle, so a point
    // in view coordinates is also right for it.
    QTest::mouseClick(view->tapCatcher(), Qt::LeftButton, {}, onSettings);
    testing_support::drainEvents();
    EXPECT_FALSE(view->hueOpen().value());
    EXPECT_FALSE(view->hueCard()->isVisible());
    EXPECT_EQ(model->outputDirectory(), before);
}

TEST_F(MainViewTest, PaletteFollowsTheDesktopUntilAThemeIsStored)
{
    makeModel();
    makeView(QXColorScheme::dark);
    EXPECT_EQ(view->paletteScope().palette().theme, QXThemeMode::dark);
    EXPECT_EQ(VKStyle::gray(VKGray::windowBackground, view->levelsCard()), QColor(20, 20, 20));
    scheme->set(QXColorScheme::light);
    EXPECT_EQ(view->paletteScope().palette().theme, QXThemeMode::light);
    EXPECT_EQ(VKStyle::gray(VKGray::windowBackground, view->levelsCard()), QColor(230, 230, 230));
    view->hueStore().setTheme(QXThemeMode::dark);
    EXPECT_EQ(view->paletteScope().palette().theme, QXThemeMode::dark);
    // The scheme is light already, but set() signals again, so this checks that a desktop change
    // no longer overrides the stored theme.
    scheme->set(QXColorScheme::light);
    EXPECT_EQ(view->paletteScope().palette().theme, QXThemeMode::dark);
    const QImage image = grab(view);
    // x = 2 lies in the 10 pixel margin left of the columns, so this is the painted window
    // background.
    EXPECT_EQ(pixel(image, 2, 2), QColor(20, 20, 20));
}

TEST_F(MainViewTest, SelectionsAreTintedWithTheAccentFill)
{
    makeModel();
    makeView();
    model->setErrorMessage(VKText { QStringLiteral("錯誤"), QStringLiteral("Something went wrong."), QStringLiteral("エラー") });
    layout(view);
    // Collected once and kept over both hues, so widgets that already exist have to be recoloured,
    // not just new ones.
    const auto selectable = view->findChildren<VKSelectableText*>();
    ASSERT_FALSE(selectable.isEmpty());
    for (double hue : { 0.55, 0.1 }) {
        view->hueStore().set(hue, 1);
        const QColor accent = qxQColor(view->paletteScope().palette().accentFill);
        for (const VKSelectableText* text : selectable) {
            EXPECT_EQ(text->palette().color(QPalette::Active, QPalette::Highlight), accent) << hue;
            // Qt keeps separate colours for a window without focus; if this group were missed, a
            // selection would change colour when the window loses focus.
            EXPECT_EQ(text->palette().color(QPalette::Inactive, QPalette::Highlight), accent) << hue;
            EXPECT_EQ(text->palette().color(QPalette::HighlightedText), VKStyle::onProminent()) << hue;
        }
        EXPECT_EQ(view->transcriptCard()->liveText()->palette().color(QPalette::Highlight), accent) << hue;
    }
}

TEST_F(MainViewTest, WindowIsTitledOrvaneAndRunsTheStartUpOnceWhenFirstShown)
{
    engine->targets = { display(1) };
    makeModel();
    auto window = std::make_unique<VKWindow>(*model, reveal, Defaults::shared());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvane"));
    EXPECT_FALSE(window->hasLaunched());
    window->show();
    ASSERT_TRUE(testing_support::spinUntil([&] { return engine->count(QStringLiteral("startMonitoring")) == 1; }));
    EXPECT_EQ(model->selectedTargetID(), QStringLiteral("display-1"));
    window->hide();
    window->show();
    // Gives a second start-up time to show itself; the targets must still have been listed just
    // once.
    settle();
    EXPECT_EQ(engine->count(QStringLiteral("availableTargets")), 1);
    window.reset();
}

// What a screen reader is told, through Qt's interfaces (the AT-SPI test reads
// the same through the bus): names in the interface language, and states.
TEST_F(MainViewTest, ControlsTellAssistiveTechnologyTheirNamesAndStates)
{
    makeModelWithSources();
    makeView();
    const auto element = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); };
    const auto name = [&](QWidget* widget) { return element(widget)->text(QAccessible::Name); };
    RecordBar* bar = view->recordBar();
    SettingsCard* settings = view->settingsCard();
    const CameraSlotRow& camera = view->cameraCard()->rows().at(0);

    struct Case {
        VKLanguage language;
        const char* record;
        const char* refresh;
        const char* hue;
        const char* source;
    };
    for (const Case& c : { Case { VKLanguage::english, "Record", "Refresh", "Accent Color", "Source" },
                           Case { VKLanguage::japanese, "収録開始", "更新", "アクセントカラー", "収録対象" },
                           Case { VKLanguage::chinese, "開始錄影", "重新整理", "主題顏色", "畫面來源" } }) {
        SCOPED_TRACE(int(c.language));
        // The language changes under the same view, so names must follow the current language and
        // not stay as they were when a widget was built.
        model->setLanguage(c.language);
        EXPECT_EQ(name(bar->recordButton()), QString::fromUtf8(c.record));
        EXPECT_EQ(element(bar->recordButton())->role(), QAccessible::Button);
        EXPECT_EQ(name(settings->refreshButton()), QString::fromUtf8(c.refresh));
        EXPECT_EQ(name(bar->hueButton()), QString::fromUtf8(c.hue));
        EXPECT_EQ(name(settings->rowLabels().at(0)), QString::fromUtf8(c.source));
        EXPECT_EQ(element(settings->rowLabels().at(0))->role(), QAccessible::StaticText);
        EXPECT_EQ(name(bar->status()), bar->status()->text());
        // The popup's name is the choice it shows; what the choice is for, the row label, is its
        // description.
        EXPECT_EQ(name(settings->sourcePopup()), settings->sourcePopup()->title());
        EXPECT_EQ(element(settings->sourcePopup())->text(QAccessible::Description), QString::fromUtf8(c.source));
        for (VKLanguageCell* cell : bar->languageSelector()->cells())
            EXPECT_EQ(element(cell)->state().selected, cell->language() == c.language) << cell->text().toStdString();
    }
    EXPECT_EQ(name(settings->folderField()), model->outputDirectory());
    // No children, so a screen reader meets the path as one element.
    EXPECT_EQ(element(settings->folderField())->childCount(), 0);

    QAccessibleInterface* box = element(camera.checkbox);
    QAccessibleInterface* flip = element(camera.flipHorizontal);
    EXPECT_EQ(box->role(), QAccessible::CheckBox);
    EXPECT_TRUE(box->state().checkable);
    // Camera slots are numbered from 1 here, so slot 1 is cameraSlots().at(0). Both settings are
    // switched off first, so that the toggles below have to turn them on.
    model->setCameraEnabled(1, false);
    model->setCameraFlip(1, false, std::nullopt);
    settle();
    EXPECT_FALSE(box->state().checked);
    EXPECT_FALSE(flip->state().checked);
    EXPECT_FALSE(flip->state().selected);
    // Pressed as a screen reader presses them.
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    flip->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    // The press has to travel from the interface through the widget into the model, and the
    // interface states below must then agree with it.
    EXPECT_TRUE(model->cameraSlots().at(0).enabled);
    EXPECT_TRUE(model->cameraSlots().at(0).flipHorizontal);
    EXPECT_TRUE(box->state().checked);
    EXPECT_TRUE(flip->state().checkable);
    EXPECT_TRUE(flip->state().checked);
    EXPECT_TRUE(flip->state().selected) << "a switch that is on is selected";

    settings->sourcePopup()->setOpen(true);
    settle();
    EXPECT_TRUE(element(settings->sourcePopup())->state().expanded);
    // The list is fetched once the popup is open. Its rows carry a "selected" property, which the
    // checked state has to match.
    VKPopupList* list = settings->sourcePopup()->list();
    ASSERT_TRUE(list);
    EXPECT_EQ(element(list)->role(), QAccessible::PopupMenu);
    for (QAbstractButton* row : list->rows()) {
        EXPECT_EQ(element(row)->role(), QAccessible::MenuItem);
        EXPECT_EQ(element(row)->state().checked, row->property("selected").toBool()) << row->text().toStdString();
    }
    settings->sourcePopup()->setOpen(false);
}

// The hue card's theme switch paints its segments itself: each is read as a
// button of its own, the theme in effect selected, and pressed as a click does.
TEST_F(MainViewTest, TheThemeSwitchsSegmentsAreButtonsOfTheirOwn)
{
    makeModel();
    makeView(QXColorScheme::dark);
    view->hueOpen().setValue(true);
    layout(view);
    QXSegmented<QXThemeMode>* themes = view->findChild<QXHueWheel*>()->themeSwitch();
    ASSERT_TRUE(themes);
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(themes);
    ASSERT_EQ(control->childCount(), 2);
    // Kept over the press below, so the same child interfaces must report the new state
    // afterwards.
    QAccessibleInterface* dark = control->child(0);
    QAccessibleInterface* light = control->child(1);
    EXPECT_EQ(dark->text(QAccessible::Name), QStringLiteral("DARK"));
    EXPECT_EQ(light->text(QAccessible::Name), QStringLiteral("LIGHT"));
    EXPECT_EQ(light->role(), QAccessible::Button);
    EXPECT_EQ(control->indexOfChild(light), 1);
    EXPECT_EQ(light->parent(), control);
    EXPECT_TRUE(dark->state().selected);
    EXPECT_FALSE(light->state().selected);
    // Accessible rectangles are in screen coordinates, so the painted segment is moved there from
    // widget coordinates and widened to whole pixels before the comparison.
    EXPECT_TRUE(themes->segmentRect(1).translated(themes->mapToGlobal(QPoint())).toAlignedRect().contains(light->rect().center()));

    light->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    layout(view);
    EXPECT_EQ(view->hueStore().storedTheme(), QXThemeMode::light);
    EXPECT_TRUE(light->state().selected);
    EXPECT_FALSE(dark->state().selected);
}

// The hue ring is read and set as a slider of the hue in degrees; what a
// screen reader sets is saved as the end of a drag saves it.
TEST_F(MainViewTest, TheHueRingIsASliderOfTheHueInDegrees)
{
    makeModel();
    model->setLanguage(VKLanguage::japanese);
    makeView();
    view->hueOpen().setValue(true);
    layout(view);
    QXHueRing* ring = view->findChild<QXHueWheel*>()->ring();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(ring);
    EXPECT_EQ(element->role(), QAccessible::Slider);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("色相"));
    model->setLanguage(VKLanguage::english);
    // The same interface, not a new one, has to answer in the new language.
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Hue"));
    QAccessibleValueInterface* value = element->valueInterface();
    ASSERT_TRUE(value);
    // The store keeps the hue as a part of a full turn, so 0.25 there is 90 degrees here.
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), view->hueStore().hue() * 360);
    EXPECT_EQ(value->minimumValue().toDouble(), 0);
    EXPECT_EQ(value->maximumValue().toDouble(), 360);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 1);

    const double sat = view->hueStore().sat();
    // The cases run in order on one store. -90 / 360 is -0.25, which wraps to 0.75, and the two
    // ignored values must leave that in place; text taken as the number 0 would show up as hue 0.
    const struct {
        QVariant set;
        double hue;
    } cases[] = {
        { 90.0, 0.25 },
        { 360.0, 0 }, // a whole turn is the top again
        { -90.0, 0.75 },
        { std::nan(""), 0.75 }, // ignored
        { QStringLiteral("red"), 0.75 }, // ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set.toString().toStdString());
        value->setCurrentValue(c.set);
        EXPECT_DOUBLE_EQ(view->hueStore().hue(), c.hue);
        EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), c.hue * 360);
        EXPECT_EQ(defaults().number(view->hueStore().hueKey()), c.hue);
        EXPECT_EQ(view->hueStore().sat(), sat);
    }
}
