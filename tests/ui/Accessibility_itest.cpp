/*
 * Runs the built application as a separate process and checks it only through its accessibility
 * tree and its saved defaults file. Each test gets a fresh fixture with its own home folder,
 * session bus and app process. The tests press or toggle an element found by role and name, then
 * re-read the tree until the change shows, because the app reacts in its own time. Element
 * pointers are used only while the list they were looked up in is unchanged, so they are looked up
 * again after each new read.
 */
#include "AccessibleTree.h"
#include "support/BuiltApp.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"
#include "support/WhisperTestModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {

using Element = AccessibleElement;

std::string describe(const QList<Element>& elements)
{
    return AccessibleTree::describe(elements);
}

}

// The built app on the private display, with an accessibility bus on a
// private session bus, read by a real AT-SPI client as a screen reader reads it.
class AppAccessibility : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the folder and the bus outlive the process object
    // that depends on them.
    QTemporaryDir root;
    // The session bus starts the accessibility bus's launcher when the app
    // asks for it, and no other installed service.
    testing_support::PrivateBus sessionBus { { QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service") } };
    QProcess app;
    QString folder;

    // A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        const QDir home(root.path());
        folder = home.filePath(QStringLiteral("Desktop"));
        home.mkpath(QStringLiteral("Desktop"));
        // The speech model in place, as after its first download, so that a recording can start.
        const QString models = home.filePath(QStringLiteral(".local/share/Orvane/models"));
        ASSERT_TRUE(QDir().mkpath(models));
        // The path is empty when the model could not be written. The model is made once for the
        // test process, and each fixture only links to it under the name given here.
        ASSERT_FALSE(whisperTestModelPath().isEmpty());
        ASSERT_TRUE(QFile::link(whisperTestModelPath(), models + QStringLiteral("/ggml-base-q5_1.bin")));

        ASSERT_FALSE(sessionBus.address().isEmpty());

        // The values inserted below replace any that the common environment already has, and must
        // be in place before the app starts.
        QProcessEnvironment env = builtAppEnvironment(home);
        // The offscreen platform has no accessibility bridge.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Makes Qt publish its accessible tree without first being told over the bus that a screen
        // reader is running.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
        // No claude anywhere: the translation warning's banner is shown.
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        app.setProcessEnvironment(env);
        // The app's error output goes straight to the test's own, where it helps to explain a
        // failure.
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(ORVANE_APP_PATH), {});
        // This only means that the process exists. Its window comes later, so each test first
        // waits for the "English" button.
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    void TearDown() override
    {
        endBuiltApp(app);
    }

    // Built anew for each call, from the bus address and the app's current process id.
    AccessibleTree tree() const { return { sessionBus.address(), app.processId() }; }

    // Runs the client; its exit code, and its output in out.
    int client(const QStringList& arguments, QByteArray* out = nullptr) const { return tree().client(arguments, out); }

    QList<Element> read() const { return tree().read(); }

    // The tests take an empty result to mean that the condition was never met.
    QList<Element> readUntil(const std::function<bool(const QList<Element>&)>& condition) const
    {
        return tree().readUntil(condition);
    }

    void act(const QString& role, const QString& name, const QString& action) const
    {
        // The assertion leaves only this helper. The calling test is marked as failed but goes on,
        // so a later wait may fail as a consequence.
        ASSERT_EQ(client({ role, name, action }), 0) << "no " << role.toStdString() << " \"" << name.toStdString()
                                                     << "\" that can " << action.toStdString();
    }

    void setValue(const QString& role, const QString& name, double value) const
    {
        // The "=" takes the place of an action's name, and the value follows as text: 180 is
        // passed as "180".
        ASSERT_EQ(client({ role, name, QStringLiteral("="), QString::number(value) }), 0)
            << "no " << role.toStdString() << " \"" << name.toStdString() << "\" with a value";
    }

    QJsonObject savedDefaults() const
    {
        // A missing or unreadable file gives an empty object, so a caller can poll this before the
        // app has saved anything.
        QFile file(QDir(root.path()).filePath(QStringLiteral("config/Orvane/defaults.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    static const Element* find(const QList<Element>& elements, const QString& role, const QString& name)
    {
        return AccessibleTree::find(elements, role, name);
    }
};

TEST_F(AppAccessibility, EveryControlIsNamedWithItsStateInEachInterfaceLanguage)
{
    // The rows below fill these fields by position, so a new field needs its text at the same
    // place in all three languages.
    struct Language {
        const char* cell;
        const char* record;
        const char* ready;
        const char* settings;
        const char* source;
        const char* microphone;
        const char* chooseFolder;
        const char* openFolder;
        const char* refresh;
        const char* close;
        const char* hue;
        const char* camera1;
        const char* flip1;
        const char* preview1;
        const char* noPicture;
    };
    // The language cells are read by the language's own name, the same in every interface language.
    const Language languages[] = {
        { "English", "Record", "Ready", "Recording Settings", "Source", "Microphone", "Choose Folder", "Open Folder", "Refresh",
          "Close", "Accent Color", "Camera 1", "Camera 1 flip horizontal", "Camera 1 preview", "No picture" },
        { "日本語", "収録開始", "待機中", "収録設定", "収録対象", "マイク", "フォルダを選択", "フォルダを開く", "更新", "閉じる",
          "アクセントカラー", "カメラ 1", "カメラ 1 左右反転", "カメラ 1 プレビュー", "映像なし" },
        { "繁體中文", "開始錄影", "待機", "錄影設定", "畫面來源", "麥克風", "選擇資料夾", "打開資料夾", "重新整理", "關閉",
          "主題顏色", "攝影機 1", "攝影機 1 左右反向", "攝影機 1 預覽", "沒有畫面" },
    };
    const QString button = QStringLiteral("push button");
    const QString label = QStringLiteral("label");
    ASSERT_FALSE(readUntil([&](const QList<Element>& e) { return find(e, button, QStringLiteral("English")); }).isEmpty())
        << "the app's window never showed on the accessibility bus";

    // The same app goes through all the languages, so each round also shows that switching from
    // the previous one renamed everything.
    for (const Language& l : languages) {
        SCOPED_TRACE(l.cell);
        act(button, QString::fromUtf8(l.cell), QStringLiteral("Press"));
        // Waits for texts in the language just chosen, so that the checks don't run on a tree
        // still in the previous one. The close button is the warning banner's.
        const QList<Element> tree = readUntil([&](const QList<Element>& e) {
            const Element* close = find(e, button, QString::fromUtf8(l.close));
            return find(e, button, QString::fromUtf8(l.record)) && close;
        });
        // Records a failure and returns null instead of ending the test, so one run lists every
        // missing name. Callers that use the result test it first.
        const auto named = [&](const QString& role, const char* name) {
            const Element* e = find(tree, role, QString::fromUtf8(name));
            EXPECT_TRUE(e) << "no " << role.toStdString() << " \"" << name << "\" in\n"
                           << describe(tree);
            return e;
        };
        for (const char* name : { l.record, l.chooseFolder, l.openFolder, l.refresh, l.close, l.hue })
            named(button, name);
        // Nothing has been recorded yet, hence the idle status and a clock at zero.
        for (const char* name : { l.settings, l.source, l.microphone, l.ready, "00:00:00" })
            named(label, name);
        // The folder's path is a label too, and is the same in every language.
        named(label, folder.toUtf8().constData());
        for (const char* language : { "English", "日本語", "繁體中文" }) {
            const Element* cell = named(button, language);
            if (cell) {
                // Only the cell just pressed may be selected: in the Japanese round, "English" and
                // "繁體中文" must not be.
                EXPECT_EQ(cell->has("selected"), QString::fromUtf8(language) == QString::fromUtf8(l.cell)) << language;
            }
        }
        // No camera is chosen, so no preview has a picture.
        if (const Element* preview = named(QStringLiteral("image"), l.preview1)) {
            EXPECT_EQ(preview->description, QString::fromUtf8(l.noPicture));
        }
        // A toggle that was not found has already been reported by named(), so it is only skipped
        // here.
        for (const Element* toggle : { named(QStringLiteral("check box"), l.camera1), named(QStringLiteral("check box"), l.flip1) })
            if (toggle) {
                EXPECT_FALSE(toggle->has("checked")) << toggle->name.toStdString();
                EXPECT_FALSE(toggle->has("selected")) << toggle->name.toStdString();
            }
        // The meter rows are one element each: the label, then both channels.
        bool meterRead = false;
        // The microphone's plain label has the same name, so the description decides. It needs one
        // decimal or -∞ per channel: "L -42.5 dB, R -∞ dB" matches, "L -42 dB, R -∞ dB" does not.
        for (const Element& e : tree)
            meterRead = meterRead
                || (e.name == QString::fromUtf8(l.microphone)
                    && QRegularExpression(QStringLiteral("^L (-∞|-?\\d+\\.\\d) dB, R (-∞|-?\\d+\\.\\d) dB$")).match(e.description).hasMatch());
        EXPECT_TRUE(meterRead) << describe(tree);
    }
}

// The steps build on each other in one running app: the toggles, then the source menu, then the
// hue card.
TEST_F(AppAccessibility, TogglesAndPopupsReadTheirStatesAsTheyChange)
{
    const QString box = QStringLiteral("check box");
    ASSERT_FALSE(readUntil([&](const QList<Element>& e) { return find(e, QStringLiteral("push button"), QStringLiteral("English")); }).isEmpty());
    act(QStringLiteral("push button"), QStringLiteral("English"), QStringLiteral("Press"));
    // The result isn't needed: if the check box never appears, the first act() below reports it.
    readUntil([&](const QList<Element>& e) { return find(e, box, QStringLiteral("Camera 2")); });

    // A check box, and an on/off switch that is also selected while on.
    act(box, QStringLiteral("Camera 2"), QStringLiteral("Toggle"));
    act(box, QStringLiteral("Camera 2 flip vertical"), QStringLiteral("Toggle"));
    // Both toggles are sent before this one wait, which ends when both changes show in the same
    // reading.
    QList<Element> tree = readUntil([&](const QList<Element>& e) {
        const Element* camera = find(e, box, QStringLiteral("Camera 2"));
        const Element* flip = find(e, box, QStringLiteral("Camera 2 flip vertical"));
        return camera && camera->has("checked") && flip && flip->has("checked");
    });
    // The pointers inside the condition belonged to the list of that call, so the elements are
    // looked up again in the tree that was returned.
    const Element* camera = find(tree, box, QStringLiteral("Camera 2"));
    const Element* flip = find(tree, box, QStringLiteral("Camera 2 flip vertical"));
    ASSERT_TRUE(camera && flip) << describe(tree);
    EXPECT_TRUE(camera->has("checked"));
    EXPECT_TRUE(flip->has("checked"));
    EXPECT_TRUE(flip->has("selected"));
    // Their neighbours must stay off, which shows that each action reached only the element it
    // named.
    for (const char* off : { "Camera 1", "Camera 2 flip horizontal" }) {
        const Element* other = find(tree, box, QString::fromUtf8(off));
        ASSERT_TRUE(other) << off;
        EXPECT_FALSE(other->has("checked")) << off;
    }

    // The source chooser opens a menu whose items are the displays, the chosen one checked.
    QString source;
    for (const Element& e : tree)
        if (e.role == QStringLiteral("combo box") && e.description == QStringLiteral("Source"))
            source = e.name;
    EXPECT_TRUE(source.startsWith(QStringLiteral("Entire Display"))) << source.toStdString() << "\n"
                                                                     << describe(tree);
    act(QStringLiteral("combo box"), source, QStringLiteral("ShowMenu"));
    tree = readUntil([&](const QList<Element>& e) {
        return std::any_of(e.cbegin(), e.cend(), [](const Element& x) { return x.role == QStringLiteral("menu item"); });
    });
    // All checked items are collected, so a second one would fail the comparison as surely as
    // none. The item's text must equal the chooser's name.
    QStringList checkedItems;
    for (const Element& e : tree)
        if (e.role == QStringLiteral("menu item") && e.has("checked"))
            checkedItems << e.name;
    EXPECT_EQ(checkedItems, QStringList { source }) << describe(tree);
    EXPECT_TRUE(std::any_of(tree.cbegin(), tree.cend(), [](const Element& e) { return e.role == QStringLiteral("popup menu"); }))
        << describe(tree);

    // The hue button opens the hue card, whose theme switch's segments are buttons of their own.
    act(QStringLiteral("combo box"), source, QStringLiteral("ShowMenu"));
    act(QStringLiteral("push button"), QStringLiteral("Accent Color"), QStringLiteral("Press"));
    tree = readUntil([&](const QList<Element>& e) { return find(e, QStringLiteral("push button"), QStringLiteral("LIGHT")); });
    const Element* dark = find(tree, QStringLiteral("push button"), QStringLiteral("DARK"));
    const Element* light = find(tree, QStringLiteral("push button"), QStringLiteral("LIGHT"));
    ASSERT_TRUE(dark && light) << describe(tree);
    // Exactly one of the two is selected; which one depends on the theme, so the test leaves that
    // open.
    EXPECT_NE(dark->has("selected"), light->has("selected"));
    const Element* hue = find(tree, QStringLiteral("push button"), QStringLiteral("Accent Color"));
    ASSERT_TRUE(hue);
    // The button reports the open card as its own expanded state.
    EXPECT_TRUE(hue->has("expanded"));
}

// After a recording, each of the controls that read alike says which file or
// which card it is for; the hue is read and set as a slider's value; and no
// control of the window is left without a name.
TEST_F(AppAccessibility, EveryControlIsToldApartAndTheHueIsAValue)
{
    const QString button = QStringLiteral("push button");
    ASSERT_FALSE(readUntil([&](const QList<Element>& e) { return find(e, button, QStringLiteral("English")); }).isEmpty());
    // The interface is put into English first, since the rest of the test finds elements by their
    // English names.
    act(button, QStringLiteral("English"), QStringLiteral("Press"));
    readUntil([&](const QList<Element>& e) { return find(e, button, QStringLiteral("Record")); });

    act(button, QStringLiteral("Record"), QStringLiteral("Press"));
    // "Stop" appearing is the sign that the recording has begun, so the two seconds count from
    // then.
    ASSERT_FALSE(readUntil([&](const QList<Element>& e) { return find(e, button, QStringLiteral("Stop")); }).isEmpty());
    QThread::msleep(2000);
    act(button, QStringLiteral("Stop"), QStringLiteral("Press"));
    // The recording is over for this test when the files are listed and the button reads "Record"
    // again.
    QList<Element> tree = readUntil([&](const QList<Element>& e) {
        return find(e, QStringLiteral("label"), QStringLiteral("Output Files")) && find(e, button, QStringLiteral("Record"));
    });

    QStringList revealed;
    // These point into tree, so they must be used before tree is assigned again for the hue card.
    QList<const Element*> closes;
    for (const Element& e : tree) {
        // The tree can also hold elements that are not on screen, and these would spoil the counts
        // below.
        if (!e.has("showing") || e.role != button)
            continue;
        // All these buttons share one name, so only the description tells a listener which file
        // each belongs to.
        if (e.name == QStringLiteral("Show in Folder"))
            revealed << e.description;
        if (e.name == QStringLiteral("Close"))
            closes << &e;
    }
    // The screen movie, the two WAV files, three subtitle files and the transcript.
    EXPECT_EQ(revealed.size(), 7) << describe(tree);
    // The pattern is anchored at both ends, so a name that goes on after ".mov" would not count as
    // the movie.
    EXPECT_TRUE(revealed.filter(QRegularExpression(QStringLiteral("^Recording .*\\.mov$"))).size() == 1) << revealed.join(u',').toStdString();
    // Removing duplicates must not shorten the list. Together with the check for an empty entry,
    // this means that every button has a description of its own.
    QStringList distinct = revealed;
    distinct.removeDuplicates();
    EXPECT_EQ(distinct.size(), revealed.size()) << revealed.join(u',').toStdString();
    EXPECT_FALSE(revealed.contains(QString())) << revealed.join(u',').toStdString();
    // The translation warning's (no claude here) and the output files card's.
    ASSERT_EQ(closes.size(), 2) << describe(tree);
    // Indexing is allowed because the assertion above ends the test unless there are exactly two.
    EXPECT_NE(closes[0]->description, closes[1]->description);
    // The test does not rely on which card comes first in the tree, so either order passes.
    EXPECT_TRUE(closes[0]->description.contains(QStringLiteral("Claude")) || closes[1]->description.contains(QStringLiteral("Claude")))
        << describe(tree);
    EXPECT_TRUE(closes[0]->description == QStringLiteral("Output Files") || closes[1]->description == QStringLiteral("Output Files"))
        << describe(tree);

    // The hue ring, in the hue card.
    act(button, QStringLiteral("Accent Color"), QStringLiteral("Press"));
    const QString slider = QStringLiteral("slider");
    tree = readUntil([&](const QList<Element>& e) { return find(e, slider, QStringLiteral("Hue")); });
    const Element* hue = find(tree, slider, QStringLiteral("Hue"));
    ASSERT_TRUE(hue && hue->value) << describe(tree);
    // The default is one thirtieth of the circle, 12 degrees, compared with a tolerance because it
    // passes through floating-point conversions.
    EXPECT_NEAR((*hue->value)[0], 360.0 / 30, 1e-6) << "the default hue, in degrees";
    // After the current hue come the ends of the range, 0 and 360, and the smallest step, 1
    // degree.
    EXPECT_EQ((*hue->value)[1], 0);
    EXPECT_EQ((*hue->value)[2], 360);
    EXPECT_EQ((*hue->value)[3], 1);
    // This runs while the hue card is open, so its controls are covered too. Plain labels are not
    // among the roles checked.
    for (const Element& e : tree)
        if (e.has("showing")
            && QStringList { button, QStringLiteral("check box"), QStringLiteral("combo box"), slider, QStringLiteral("image"),
                             QStringLiteral("progress bar"), QStringLiteral("menu item") }
                   .contains(e.role)) {
            EXPECT_FALSE(e.name.isEmpty()) << "an unnamed " << e.role.toStdString() << " in\n" << describe(tree);
        }

    // Set as a screen reader sets it: the store takes the hue and saves it.
    setValue(slider, QStringLiteral("Hue"), 180);
    // Reads the value back through the bus, which shows that the app took it and not just that the
    // client sent it. An exact comparison works because 180 is half the circle and 0.5 has no
    // rounding error.
    tree = readUntil([&](const QList<Element>& e) {
        const Element* h = find(e, slider, QStringLiteral("Hue"));
        return h && h->value && (*h->value)[0] == 180;
    });
    // The earlier pointer belonged to the previous tree.
    hue = find(tree, slider, QStringLiteral("Hue"));
    ASSERT_TRUE(hue && hue->value);
    EXPECT_EQ((*hue->value)[0], 180);
    // The file stores the hue as a fraction of the circle, 180 / 360 = 0.5. The app may save later
    // than it shows the change, so the file is read again for up to 10 seconds.
    EXPECT_TRUE(testing_support::spinUntil([&] { return savedDefaults().value(QStringLiteral("Velkor_hue")).toDouble() == 0.5; }, 10s))
        << QJsonDocument(savedDefaults()).toJson().toStdString();
}
