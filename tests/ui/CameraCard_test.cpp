/*
 * Drives the camera card by its checkboxes, menus and flip buttons, and by the model's setters,
 * and checks the result in the model's slots and in the widgets. Rows and cameraSlots() count from
 * 0, while setCameraEnabled() and setCameraDevice() count from 1, so slot 1 there is row(0) here.
 * The preview tests register a still picture with the engine under a camera's ID before they make
 * the model, and then compare session pointers to see which row shows it.
 */
#include "UIFixture.h"

#include "platform/CameraPreview.h"
#include "ui/CameraCard.h"
#include "ui/VKButton.h"
#include "ui/VKCheckbox.h"
#include "ui/VKPopup.h"

#include <QPainter>

namespace {

// A camera session that always shows one picture: red on the left, blue on the right.
class StillPreview final : public CameraPreview {
public:
    StillPreview()
        : m_image(160, 90, QImage::Format_RGB32)
    {
        // The two halves cover all 160 by 90 pixels, which QImage leaves uninitialised. The
        // painter ends with the constructor, before the image is handed out.
        QPainter painter(&m_image);
        painter.fillRect(0, 0, 80, 90, Qt::red);
        painter.fillRect(80, 0, 80, 90, Qt::blue);
    }
    QImage latestFrame() override { return m_image; }

private:
    QImage m_image;
};

// Joins the sections in their order, so a comparison covers which cameras are offered and in what
// order, but not how they are grouped.
QStringList optionTitles(VKPopup* menu)
{
    QStringList titles;
    for (const VKPopupSection& section : menu->sections())
        for (const VKPopupOption& option : section.options)
            titles << option.title;
    return titles;
}

}

class CameraCardTest : public UITest {
protected:
    CameraCard* card = nullptr;

    // The model must exist already, and row() may be used only after this call, as the card is
    // null before it.
    CameraCard& makeCard()
    {
        card = place(new CameraCard(*model), { 372, 260 });
        return *card;
    }
    const CameraSlotRow& row(int i) const { return card->rows().at(i); }
};

TEST_F(CameraCardTest, ACameraTakenByAnotherEnabledSlotIsNotOffered)
{
    makeModelWithSources();
    model->setLanguage(VKLanguage::english);
    makeCard();
    // Stops the test here if rows are missing, since row() indexes without a check of its own.
    ASSERT_EQ(card->rows().size(), 3);
    EXPECT_EQ(row(1).checkbox->text(), QStringLiteral("2"));
    EXPECT_EQ(row(1).checkbox->toolTip(), QStringLiteral("Record camera 2 (file name cam2)"));
    EXPECT_EQ(row(0).menu->title(), QStringLiteral("Choose"));

    // No camera was chosen for this slot, yet enabling it gives it Camera A. That camera then
    // leaves the other row's menu but stays in this row's own.
    click(row(0).checkbox);
    EXPECT_TRUE(model->cameraSlots().at(0).enabled);
    EXPECT_TRUE(row(0).checkbox->isChecked());
    EXPECT_EQ(row(0).menu->title(), QStringLiteral("Camera A"));
    EXPECT_EQ(optionTitles(row(1).menu), QStringList { QStringLiteral("Camera B") });
    EXPECT_EQ(optionTitles(row(0).menu), (QStringList { QStringLiteral("Camera A"), QStringLiteral("Camera B") }));

    // Picking in the menu goes through the model.
    row(1).menu->setOpen(true);
    // Camera B is the only option left in this menu, so entry 0 is cam-b.
    click(row(1).menu->list()->rows().at(0));
    EXPECT_EQ(model->cameraSlots().at(1).deviceID, QStringLiteral("cam-b"));

    // Only an enabled slot keeps its camera from the others: once unticked, Camera A is offered to
    // row 1 again.
    click(row(0).checkbox);
    EXPECT_FALSE(model->cameraSlots().at(0).enabled);
    EXPECT_EQ(optionTitles(row(1).menu), (QStringList { QStringLiteral("Camera A"), QStringLiteral("Camera B") }));
}

TEST_F(CameraCardTest, MenuTitlesForMissingCameras)
{
    // Seeded before the model is made. Slot 2 then has a saved camera that is not connected, while
    // slot 1 has none saved, which gives the two different titles below.
    seedDefaults({ { QStringLiteral("Velkor.cam2ID"), QStringLiteral("cam-gone") } });
    makeModel();
    model->setLanguage(VKLanguage::english);
    makeCard();
    EXPECT_EQ(card->menuTitle(0), QStringLiteral("No Camera Available"));
    EXPECT_EQ(card->menuTitle(1), QStringLiteral("(Not Connected)"));
    row(0).menu->setOpen(true);
    EXPECT_TRUE(row(0).menu->list()->showsEmptyText());
    model->setLanguage(VKLanguage::japanese);
    EXPECT_EQ(row(1).menu->title(), QStringLiteral("（未接続）"));
    EXPECT_EQ(row(0).flipHorizontal->face().text, QStringLiteral("左右反転"));
}

TEST_F(CameraCardTest, PreviewShowsTheEnginesSessionAndMirrorsIt)
{
    auto preview = std::make_shared<StillPreview>();
    engine->previews.insert(QStringLiteral("cam-a"), preview);
    makeModelWithSources();
    makeCard();
    EXPECT_EQ(row(0).preview->session(), nullptr);
    model->setCameraEnabled(1, true);
    settle();
    ASSERT_EQ(row(0).preview->session(), preview);
    EXPECT_TRUE(preview->hasViewers());

    // The points at x = 10 and x = 54 lie in different halves of the picture. Pure red has no blue
    // and pure blue no red, so a value above 200 tells the halves apart.
    QImage image = grab(row(0).preview);
    EXPECT_GT(pixel(image, 10, 18).red(), 200);
    EXPECT_GT(pixel(image, 54, 18).blue(), 200);

    click(row(0).flipHorizontal);
    EXPECT_TRUE(model->cameraSlots().at(0).flipHorizontal);
    EXPECT_TRUE(row(0).flipHorizontal->isChecked());
    // The earlier grab is a finished image, so the mirrored picture needs a new one; the same two
    // points now give the colours swapped.
    image = grab(row(0).preview);
    EXPECT_GT(pixel(image, 10, 18).blue(), 200);
    EXPECT_GT(pixel(image, 54, 18).red(), 200);

    // A slot whose camera is taken by a lower slot is not active and shows nothing.
    model->setCameraDevice(2, QStringLiteral("cam-a"));
    model->setCameraEnabled(2, true);
    settle();
    EXPECT_EQ(row(1).preview->session(), nullptr);

    // Once the lower slot lets go, the camera shows in the other one.
    model->setCameraEnabled(1, false);
    settle();
    EXPECT_EQ(row(0).preview->session(), nullptr);
    EXPECT_EQ(row(1).preview->session(), preview);
    // The last slot showing the session lets go, and the session must then count no viewers.
    model->setCameraEnabled(2, false);
    settle();
    EXPECT_FALSE(preview->hasViewers());
}

TEST_F(CameraCardTest, DuringARecordingTheControlsAreLockedAndThePreviewsRun)
{
    auto preview = std::make_shared<StillPreview>();
    engine->previews.insert(QStringLiteral("cam-a"), preview);
    makeModelWithSources();
    model->setCameraEnabled(1, true);
    makeCard();
    model->toggleRecording();
    // The recording phase is reached some time after the toggle, so the locks are checked only
    // once it is there.
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::recording); }));
    EXPECT_FALSE(row(0).checkbox->isEnabled());
    EXPECT_FALSE(row(0).menu->isEnabled());
    EXPECT_FALSE(row(0).flipVertical->isEnabled());
    // Clicked although disabled, to see that the slot's setting itself stays as it was.
    click(row(0).flipVertical);
    EXPECT_FALSE(model->cameraSlots().at(0).flipVertical);
    // Still the same session object as before the recording.
    EXPECT_EQ(row(0).preview->session(), preview);
}
