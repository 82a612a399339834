/*
 * Measures the main view at its minimum size in Chinese, English and Japanese, and fails where a
 * text is cut or a widget leaves its holder. SetUp makes a model with sources, one present camera
 * and one unplugged, and puts the view into a host widget of the same size. Each test then brings
 * the model into a state and calls expectEverythingFits, which switches the language, lays the
 * view out again and hands the visible widgets to expectFits. Those checks are EXPECTs, so one run
 * can report many misfits, each with its state, language and widget path.
 */
#include "UIFixture.h"

#include "ui/MainView.h"
#include "ui/VKButton.h"
#include "ui/VKLabel.h"
#include "ui/VKPopup.h"

#include <QFontMetricsF>
#include <QScrollArea>

#include <cmath>

namespace {

const char* languageName(VKLanguage language)
{
    switch (language) {
    case VKLanguage::chinese: return "zh";
    case VKLanguage::english: return "en";
    case VKLanguage::japanese: return "ja";
    }
    return "?";
}

// Where a widget is and what it shows, for the failure messages.
std::string describe(const QWidget* widget)
{
    QString what = QString::fromLatin1(widget->metaObject()->className());
    if (auto* label = qobject_cast<const VKLabel*>(widget))
        what += QStringLiteral(" \"%1\"").arg(label->text());
    else if (auto* button = qobject_cast<const VKButton*>(widget))
        what += QStringLiteral(" \"%1\"").arg(button->face().text);
    else if (auto* popup = qobject_cast<const VKPopup*>(widget))
        what += QStringLiteral(" \"%1\"").arg(popup->title());
    // The path runs from the nearest holder outwards, which tells apart widgets of the same class
    // and text in different places.
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        what += QStringLiteral(" in ") + QString::fromLatin1(up->metaObject()->className());
    return what.toStdString();
}

}

// The whole window at its minimum size, in each interface language: every fixed
// text is drawn whole, and nothing sticks out of what holds it.
class TextFitTest : public UITest {
protected:
    // Owned by host once SetUp has set the parent, so no test deletes it.
    MainView* view = nullptr;

    void SetUp() override
    {
        // The clock of a recording runs from the model's start time.
        clock->wallNow = QDateTime::currentDateTime();
        transcriber->locales = { SpeechLocale { QStringLiteral("en-US") }, SpeechLocale { QStringLiteral("ja-JP") },
                                 SpeechLocale { QStringLiteral("zh-TW") } };
        makeModelWithSources();
        testing_support::await(model->bootstrap());
        model->setOutputDirectory(QStringLiteral("/home/me/Videos"));
        model->setCameraEnabled(1, true);
        model->setCameraDevice(1, cameraA.id);
        // A slot whose camera is unplugged shows its fixed title.
        model->setCameraEnabled(2, true);
        model->setCameraDevice(2, QStringLiteral("cam-unplugged"));
        settle();
        view = new MainView(*model, reveal, Defaults::shared());
        host = std::make_unique<QWidget>();
        // The parent is set before host->show(), because showing a widget also shows the children
        // it already has; a child added to a visible parent stays hidden until it is shown itself.
        view->setParent(host.get());
        host->resize(view->minimumSize());
        view->resize(view->minimumSize());
        host->show();
        layout(view);
    }

    void expectEverythingFits(const char* when)
    {
        for (VKLanguage language : { VKLanguage::chinese, VKLanguage::english, VKLanguage::japanese }) {
            model->setLanguage(language);
            layout(view);
            // A wrapped label's height depends on its width, so heights from the first pass may
            // rest on widths of the previous language. The second pass starts from the new widths.
            layout(view);
            const std::string where = std::string(when) + ", " + languageName(language) + ": ";
            // findChildren goes down through all levels but leaves out the view itself. Hidden
            // widgets are skipped, as their geometry need not be up to date.
            for (QWidget* widget : view->findChildren<QWidget*>())
                if (widget->isVisibleTo(view))
                    expectFits(widget, where);
        }
    }

    static void expectFits(QWidget* widget, const std::string& where)
    {
        if (auto* label = qobject_cast<VKLabel*>(widget); label && !label->text().isEmpty()) {
            const QFontMetricsF metrics(label->textFont());
            if (label->wraps()) {
                // Wrapping adapts the text to the width, so what can run out here is the height.
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << where << describe(label);
            } else {
                // With tabular digits the label's text is measured by the style's own function,
                // since the plain advance of the font can give another width.
                const double width = label->tabularDigits() ? VKStyle::tabularWidth(label->textFont(), label->text())
                                                            : metrics.horizontalAdvance(label->text());
                // The 0.01 absorbs floating-point rounding: in a rect 80 pixels wide, a text of
                // 80.005 passes and one of 80.02 fails.
                EXPECT_LE(width, label->contentsRect().width() + 0.01)
                    << where << describe(label);
                EXPECT_LE(metrics.height(), label->contentsRect().height() + 0.01) << where << describe(label) << " is cut below";
            }
        }
        if (auto* button = qobject_cast<VKButton*>(widget)) {
            EXPECT_LE(button->sizeHint().width(), button->width()) << where << describe(button);
        }
        if (auto* popup = qobject_cast<VKPopup*>(widget)) {
            EXPECT_EQ(popup->shownTitle(), popup->title()) << where << describe(popup);
        }
        // Inside each of its holders, up to the window or the scrolled list that shows it.
        QRect area = widget->rect();
        // area starts in the widget's own coordinates, and adding child->pos() at each step turns
        // it into those of the next holder. A widget 40 wide at x = 10 covers 10 to 49 and so
        // fails in a holder 45 wide. The host is the last holder checked.
        for (QWidget* child = widget; child != nullptr && child != widget->window(); child = child->parentWidget()) {
            QWidget* holder = child->parentWidget();
            // A holder whose parent is a scroll area is its viewport. Scrolled content may be
            // larger than that, so the walk ends before comparing with it.
            if (!holder || qobject_cast<QScrollArea*>(holder->parentWidget()))
                break;
            area.translate(child->pos());
            EXPECT_TRUE(holder->rect().contains(area)) << where << describe(widget) << " sticks out of "
                                                       << holder->metaObject()->className();
        }
    }
};

TEST_F(TextFitTest, IdleWithATranscriptAndItsFiles)
{
    translator->holdTranslations = true;
    model->toggleRecording();
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::recording); }));
    transcriber->emitFinal(segment(QStringLiteral("The first sentence of the talk."), 1));
    // The request has to be pending before complete(0) can answer it, so the wait covers both the
    // segment and the request.
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->segments().size() == 1 && translator->pending() == 1; }));
    translator->complete(0);
    transcriber->emitFinal(segment(QStringLiteral("A second one, never translated."), 4));
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->segments().size() == 2; }));
    model->toggleRecording();
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::idle); }));
    settle();
    model->setLastOutputFiles({ QStringLiteral("/home/me/Videos/Recording 2025-03-05 14.07.09.mov"),
                                QStringLiteral("/home/me/Videos/Recording 2025-03-05 14.07.09.en.srt") });
    // The error carries its own text for each language, so it changes with setLanguage and is
    // measured in all three.
    model->setErrorMessage(VKText { QStringLiteral("錯誤"), QStringLiteral("Something went wrong."), QStringLiteral("エラー") });
    expectEverythingFits("idle");
}

TEST_F(TextFitTest, RecordingWhileTranslationsAreMade)
{
    translator->holdTranslations = true;
    model->toggleRecording();
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::recording); }));
    transcriber->emitFinal(segment(QStringLiteral("Being translated."), 1));
    transcriber->emitVolatile(QStringLiteral("and what is being said now"));
    ASSERT_TRUE(testing_support::spinUntil([&] { return !model->volatileText().isEmpty(); }));
    settle();
    expectEverythingFits("recording");
}

TEST_F(TextFitTest, ChoosingAndNothingFound)
{
    // With no target selected, the sources are still there; the second half of the test then
    // measures the view without them.
    model->setSelectedTargetID(std::nullopt);
    expectEverythingFits("nothing chosen");
    // Then every source goes away.
    engine->targets = {};
    engine->cameras = {};
    engine->microphones = {};
    // The model takes in the emptied lists through this refresh, so it has to finish before
    // anything is measured.
    testing_support::await(model->refreshSources());
    settle();
    expectEverythingFits("nothing found");
}
