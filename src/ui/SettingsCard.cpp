/*
 * Lays out the recording settings and mirrors the model in them. A choice in a popup goes straight
 * to a model setter, and the model's change signals lead back to refresh, which rebuilds titles,
 * options, selections and the folder path from the model's current values. The output folder is
 * picked through a replaceable function, so the flow around the dialog does not depend on the
 * dialog itself. Reloading the sources is started as a task on the model, and its results arrive
 * through the same signals.
 */
#include "ui/SettingsCard.h"

#include "app/AppModel.h"
#include "core/FireAndForget.h"
#include "platform/FileReveal.h"
#include "platform/icu/LocalizedStandardCompare.h"
#include "ui/VKAccessible.h"
#include "ui/VKButton.h"
#include "ui/VKLabel.h"
#include "ui/VKPopup.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The literals hold Chinese and Japanese text, so they are decoded explicitly as UTF-8.
QString pick(VKLanguage language, const char* zh, const char* en, const char* ja)
{
    return VKText { QString::fromUtf8(zh), QString::fromUtf8(en), QString::fromUtf8(ja) }.in(language);
}

// The read-only folder path on a bordered, unfilled field.
class FolderField final : public QWidget {
public:
    // The expanding horizontal policy is what makes addRow give this field the spare width of its
    // row; the height stays at 30.
    explicit FolderField(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(30);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Read as the whole path, which it may show cut.
        VKAccessible::showAsOne(this, QAccessible::StaticText);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VKStyle::gray(VKGray::cardStroke, this), 1));
        // A pen 1 wide is centred on its path, so the half-pixel inset puts the border on whole
        // pixels. In a field 200 wide the left edge runs along 0.5 and covers 0 to 1, and the
        // right one runs along 199.5 and covers 199 to 200.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    }
};

// The default folder chooser. It blocks in the dialog until the user answers, and returns no value
// on cancel.
std::optional<QString> askForFolder(const QString& start, const QString& prompt)
{
    QFileDialog dialog(nullptr, QString(), start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    // An accepted dialog with nothing selected counts as a cancel, which also keeps first() from
    // running on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

}

// The folder field is initialised before the path label because the label takes it as its parent,
// so their declaration order matters. The popup callbacks only forward to the model; the card's
// own display is changed by refresh.
SettingsCard::SettingsCard(AppModel& model, FileReveal& reveal, QWidget* parent)
    : VKCard(QString(), std::nullopt, new QWidget, parent)
    , m_model(model)
    , m_reveal(reveal)
    , m_chooseFolder(askForFolder)
    , m_source(new VKPopup([this](const std::optional<QString>& id) { m_model.setSelectedTargetID(id); }))
    , m_refresh(new VKButton({ VKSymbol::arrowClockwise, {} }))
    , m_microphone(new VKPopup([this](const std::optional<QString>& id) { m_model.setSelectedMicrophoneID(id); }))
    , m_language(new VKPopup([this](const std::optional<QString>& id) {
        // The speech language must have a value, so a cleared selection is ignored. The source and
        // the microphone pass an empty choice on to the model.
        if (id)
            m_model.setSelectedLocaleID(*id);
    }))
    , m_folderField(new FolderField(nullptr))
    , m_folderPath(new VKLabel(VKStyle::labelFont(), VKGray::secondaryText, m_folderField))
    , m_choose(new VKButton({ std::nullopt, {} }))
    , m_openFolder(new VKButton({ std::nullopt, {} }))
{
    m_refresh->setLabelFont(VKStyle::systemFont(15, QFont::Medium), 15, 0, true);
    // A long path loses its beginning, so the last folder names stay readable.
    m_folderPath->setElideMode(Qt::ElideLeft);
    auto* fieldLayout = new QHBoxLayout(m_folderField);
    fieldLayout->setContentsMargins(10, 0, 10, 0);
    fieldLayout->addWidget(m_folderPath);
    m_choose->setFill(true);
    m_openFolder->setFill(true);

    auto* rows = new QVBoxLayout(content());
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    auto addRow = [&](std::initializer_list<QWidget*> widgets) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* label = new VKLabel(VKStyle::labelFont(), VKGray::secondaryText);
        label->setElideMode(Qt::ElideRight);
        // Labels are collected in the order of the addRow calls, and refresh assigns their texts
        // by index. A row added or moved below needs the same change in that list.
        m_labels << label;
        row->addWidget(label);
        // A widget with a fixed horizontal policy keeps its own width, and the others share what
        // is left.
        for (QWidget* widget : widgets)
            row->addWidget(widget, widget->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed ? 0 : 1);
        rows->addLayout(row);
    };
    addRow({ m_source, m_refresh });
    addRow({ m_microphone });
    addRow({ m_language });
    addRow({ m_folderField });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_choose, 1);
    buttons->addWidget(m_openFolder, 1);
    rows->addLayout(buttons);

    // The task captures the model and not the card, so the work it starts does not reach back into
    // this widget.
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        fireAndForget(&m_model, [model = &m_model] { return model->refreshSources(); });
    });
    connect(m_choose, &QAbstractButton::clicked, this, &SettingsCard::chooseFolder);
    connect(m_openFolder, &QAbstractButton::clicked, this, &SettingsCard::openFolder);

    // Any of these changes redoes the whole card. Passing the card as receiver ends the
    // connections when it is destroyed.
    for (auto signal : { &AppModel::phaseChanged, &AppModel::languageChanged, &AppModel::targetsChanged,
                         &AppModel::selectedTargetIDChanged, &AppModel::microphonesChanged,
                         &AppModel::selectedMicrophoneIDChanged, &AppModel::localesChanged,
                         &AppModel::selectedLocaleIDChanged, &AppModel::outputDirectoryChanged })
        connect(&m_model, signal, this, &SettingsCard::refresh);
    refresh();
}

// All row labels get the same width, so the controls beside them line up. The final return covers
// a value outside the three enumerators.
int SettingsCard::labelWidth(VKLanguage language)
{
    switch (language) {
    case VKLanguage::chinese: return 84;
    case VKLanguage::english: return 126;
    case VKLanguage::japanese: return 90;
    }
    return 126;
}

// Looks the selected id up in the current list instead of remembering a title. If the id is unset
// or no longer listed, the title asks for a choice while there are targets, and says that nothing
// was found when the list is empty.
QString SettingsCard::sourceTitle() const
{
    const VKLanguage lang = m_model.language();
    for (const CaptureTarget& target : m_model.targets()) {
        if (m_model.selectedTargetID() && target.id == *m_model.selectedTargetID())
            return target.title.in(lang);
    }
    if (!m_model.targets().isEmpty())
        return pick(lang, "請選擇", "Choose", "選択してください");
    return pick(lang, "沒有可錄的畫面", "Nothing Found", "画面がありません");
}

// Follows the same steps as sourceTitle, except that a device name is shown as it is in every
// interface language.
QString SettingsCard::microphoneTitle() const
{
    const VKLanguage lang = m_model.language();
    for (const MicrophoneDevice& microphone : m_model.microphones()) {
        if (m_model.selectedMicrophoneID() && microphone.id == *m_model.selectedMicrophoneID())
            return microphone.name;
    }
    if (!m_model.microphones().isEmpty())
        return pick(lang, "請選擇", "Choose", "選択してください");
    return pick(lang, "沒有可用的麥克風", "No Microphone", "マイクがありません");
}

// QLocale falls back to the C locale for an identifier it does not know, and the raw identifier is
// then returned. "ja" gives 日本語, while "ja-JP" gives 日本語 (日本).
QString SettingsCard::localeName(const QString& identifier)
{
    const QLocale locale(identifier);
    if (locale.language() == QLocale::C || locale.nativeLanguageName().isEmpty())
        return identifier;
    QString name = locale.nativeLanguageName();
    // The region is named only when the identifier gives one.
    if (identifier.contains(QLatin1Char('-')) || identifier.contains(QLatin1Char('_'))) {
        // QLocale fills in a likely territory even for a bare language such as "ja", so the
        // separator is checked before asking for one.
        const QString territory = locale.nativeTerritoryName();
        if (!territory.isEmpty())
            name += QStringLiteral(" (%1)").arg(territory);
    }
    return name;
}

// Compares the displayed names, not the identifiers. The strict comparison is required by the
// sort: two equal names must give false both ways round.
bool SettingsCard::localeOrder(const QString& a, const QString& b)
{
    return localizedStandardCompare(localeName(a), localeName(b)) < 0;
}

QStringList SettingsCard::localeIDs() const
{
    QStringList ids;
    for (const SpeechLocale& locale : m_model.locales())
        ids << locale.identifier;
    // With no locales in the model the selected one is still offered, so the language popup has an
    // entry.
    if (ids.isEmpty())
        ids << m_model.selectedLocaleID();
    // Each identifier must appear once, because it serves as the option's id. The first occurrence
    // is kept, and the stable sort then leaves locales with equal names in the model's order.
    ids.removeDuplicates();
    std::stable_sort(ids.begin(), ids.end(), &SettingsCard::localeOrder);
    return ids;
}

void SettingsCard::refresh()
{
    const VKLanguage lang = m_model.language();
    setTitle(pick(lang, "錄影設定", "Recording Settings", "収録設定"));
    const QStringList labels { pick(lang, "畫面來源", "Source", "収録対象"), pick(lang, "麥克風", "Microphone", "マイク"),
                               pick(lang, "說話語言", "Speech Language", "話す言語"),
                               pick(lang, "輸出資料夾", "Output Folder", "保存先") };
    // The index ties each text to its row, so the list above needs an entry for every label: four
    // texts for the four addRow calls.
    for (int i = 0; i < m_labels.size(); ++i) {
        m_labels[i]->setText(labels[i]);
        m_labels[i]->setFixedWidth(labelWidth(lang));
    }

    // A whole card that works only while idle.
    content()->setEnabled(m_model.phase().is(AppModel::Phase::Kind::idle));

    // Where the desktop chooses (Wayland), its dialog and the choices made
    // there are each a screen or a window: one section of their own.
    VKPopupSection desktop { pick(lang, "螢幕與視窗", "Screens and Windows", "画面とウインドウ"),
                             pick(lang, "螢幕與視窗", "Screens and Windows", "画面とウインドウ"), {} };
    VKPopupSection displays { pick(lang, "螢幕", "Displays", "ディスプレイ"), pick(lang, "螢幕", "Displays", "ディスプレイ"), {} };
    VKPopupSection windows { pick(lang, "視窗", "Windows", "ウインドウ"), pick(lang, "視窗", "Windows", "ウインドウ"), {} };
    for (const CaptureTarget& target : m_model.targets()) {
        // The desktop check comes first, so such a target goes to the shared section whatever its
        // kind. The section is bound by reference; with a copy the appended option would be lost.
        VKPopupSection& section = target.isDesktopChoice()        ? desktop
            : target.kind == CaptureTarget::Kind::display ? displays
                                                          : windows;
        section.options << VKPopupOption { target.id, target.title.in(lang) };
    }
    m_source->setTitle(sourceTitle());
    m_source->setSelection(m_model.selectedTargetID());
    m_source->setEmptyText(pick(lang, "沒有可錄的畫面，請按右側重新整理", "Nothing to record. Click Refresh on the right.",
                                "収録できる画面がありません。右側の更新ボタンを押してください。"));
    m_source->setSections({ desktop, displays, windows });
    m_refresh->setAccessibleName(pick(lang, "重新整理", "Refresh", "更新"));
    m_refresh->setToolTip(pick(lang, "重新整理螢幕、視窗與麥克風清單", "Refresh the list of displays, windows and microphones",
                               "ディスプレイ、ウインドウ、マイクの一覧を更新"));

    VKPopupSection microphones { QStringLiteral("_"), std::nullopt, {} };
    for (const MicrophoneDevice& microphone : m_model.microphones())
        microphones.options << VKPopupOption { microphone.id, microphone.name };
    m_microphone->setTitle(microphoneTitle());
    m_microphone->setSelection(m_model.selectedMicrophoneID());
    m_microphone->setEmptyText(pick(lang, "沒有可用的麥克風，請按畫面來源右側重新整理",
                                    "No microphone is available. Click Refresh next to Source.",
                                    "使用できるマイクがありません。収録対象の右側にある更新ボタンを押してください。"));
    m_microphone->setSections({ microphones });

    VKPopupSection languages { QStringLiteral("_"), std::nullopt, {} };
    // The identifier follows the name, as in "日本語 (日本)  ja-JP", which tells apart entries whose
    // names are equal.
    for (const QString& id : localeIDs())
        languages.options << VKPopupOption { id, localeName(id) + QStringLiteral("  ") + id };
    m_language->setTitle(localeName(m_model.selectedLocaleID()));
    m_language->setSelection(m_model.selectedLocaleID());
    // The empty text can stay blank because localeIDs returns at least the selected locale.
    m_language->setEmptyText(QString());
    m_language->setSections({ languages });

    // Separators are converted for display only; the model's path stays as it was. The tooltip and
    // the accessible name carry the full text because the label may be cut.
    const QString path = QDir::toNativeSeparators(m_model.outputDirectory());
    m_folderPath->setText(path);
    m_folderField->setToolTip(path);
    m_folderField->setAccessibleName(path);
    // Each chooser is described by its row's label.
    m_source->setAccessibleDescription(labels[0]);
    m_microphone->setAccessibleDescription(labels[1]);
    m_language->setAccessibleDescription(labels[2]);
    m_folderField->setAccessibleDescription(labels[3]);

    m_choose->setFaces({ { std::nullopt, pick(lang, "選擇資料夾", "Choose Folder", "フォルダを選択") } });
    m_openFolder->setFaces({ { std::nullopt, pick(lang, "打開資料夾", "Open Folder", "フォルダを開く") } });
}

// A cancelled dialog leaves the model unchanged. A chosen path is normalised before it is stored,
// so "/home/rec/" becomes "/home/rec".
void SettingsCard::chooseFolder()
{
    const QString prompt = pick(m_model.language(), "選擇", "Choose", "選択");
    if (const std::optional<QString> folder = m_chooseFolder(m_model.outputDirectory(), prompt))
        m_model.setOutputDirectory(QDir::cleanPath(*folder));
}

void SettingsCard::openFolder()
{
    // The folder may not exist yet, so it is created with any missing parents before it is shown.
    // For a folder already there mkpath does nothing.
    QDir().mkpath(m_model.outputDirectory());
    m_reveal.openFolder(m_model.outputDirectory());
}
