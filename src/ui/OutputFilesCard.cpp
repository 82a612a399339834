/*
 * Lists the model's last output files with buttons to reveal or dismiss them. The constructor
 * builds the fixed heading and an empty row container; refresh then fills the container, and
 * throws away and rebuilds all rows whenever the files or the language change. Buttons never edit
 * the rows: Close empties the model's list, and the resulting signal clears them.
 */
#include "ui/OutputFilesCard.h"

#include "app/AppModel.h"
#include "design/QXPaletteScope.h"
#include "platform/FileReveal.h"
#include "ui/VKButton.h"
#include "ui/VKLabel.h"
#include "ui/VKSelectableText.h"
#include "ui/VKStyle.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The literals are read as UTF-8, and their order must match VKText's: Chinese, English, Japanese.
QString pick(VKLanguage language, const char* zh, const char* en, const char* ja)
{
    return VKText { QString::fromUtf8(zh), QString::fromUtf8(en), QString::fromUtf8(ja) }.in(language);
}

class FileSymbol final : public QWidget {
public:
    FileSymbol(VKSymbol symbol, QWidget* parent)
        : QWidget(parent)
        , m_symbol(symbol)
    {
        setFixedSize(22, 22);
        // The class is local to this file and has no getter; the dynamic property makes the symbol
        // readable from a plain QWidget pointer.
        setProperty("symbol", int(symbol));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        vkPaintSymbol(painter, m_symbol, QRectF(rect()), 15, VKStyle::gray(VKGray::secondaryText, this));
    }

private:
    VKSymbol m_symbol;
};

}

OutputFilesCard::OutputFilesCard(AppModel& model, FileReveal& reveal, QWidget* parent)
    : VKCard(std::nullopt, std::nullopt, new QWidget, parent)
    , m_model(model)
    , m_reveal(reveal)
    , m_heading(new VKLabel(VKStyle::systemFont(15, QFont::DemiBold), VKGray::secondaryText))
    , m_revealAll(new VKButton({}))
    , m_close(new VKButton({}))
    , m_rows(new QWidget)
{
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(m_heading, 1);
    heading->addWidget(m_revealAll);
    heading->addWidget(m_close);
    auto* stack = new QVBoxLayout(content());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addLayout(heading);
    stack->addWidget(m_rows);
    // The rows get a container and layout of their own, so refresh can empty it without touching
    // the heading. It must exist before refresh first runs, which fetches it through m_rows.
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);

    // The list is read at the click, so the button needs no new connection when the files change.
    connect(m_revealAll, &QAbstractButton::clicked, this, [this] { m_reveal.revealFiles(m_model.lastOutputFiles()); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_model.setLastOutputFiles({}); });
    connect(&m_model, &AppModel::lastOutputFilesChanged, this, &OutputFilesCard::refresh);
    connect(&m_model, &AppModel::languageChanged, this, &OutputFilesCard::refresh);
    refresh();
}

VKSymbol OutputFilesCard::symbolFor(const QString& path)
{
    // Just the part after the last dot counts, in any case: "talk.en.SRT" gives "srt" and a
    // document. Other names, including those without an extension, get the film symbol.
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == QLatin1String("srt") || extension == QLatin1String("vtt") ? VKSymbol::docText : VKSymbol::film;
}

void OutputFilesCard::refresh()
{
    const VKLanguage lang = m_model.language();
    m_heading->setText(pick(lang, "已輸出的檔案", "Output Files", "出力ファイル"));
    m_revealAll->setFaces({ { std::nullopt, pick(lang, "全部在資料夾中顯示", "Show All in Folder", "すべてフォルダで表示") } });
    m_close->setFaces({ { std::nullopt, pick(lang, "關閉", "Close", "閉じる") } });
    // A screen reader tells the card's Close from the banners' by what it closes.
    m_close->setAccessibleDescription(m_heading->text());

    QLayout* rows = m_rows->layout();
    // takeAt hands over the item but not its widget, so both are deleted; deleting a row also
    // deletes its children. This happens at once, so a row's button must not change the model's
    // list from its own click. Close may, since it stands outside the rows.
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointers went with the rows and would dangle if kept.
    m_names.clear();
    m_reveals.clear();
    for (const FilePath& file : m_model.lastOutputFiles()) {
        auto* row = new QWidget(m_rows);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // Eliding in the middle keeps the start of the name and its extension in view; the tooltip
        // gives the name uncut.
        auto* name = new VKSelectableText(VKStyle::systemFont(15), VKGray::primaryText, Qt::ElideMiddle, row);
        name->setFullText(QFileInfo(file).fileName());
        name->setToolTip(name->fullText());
        auto* button = new VKButton({ std::nullopt, pick(lang, "在資料夾中顯示", "Show in Folder", "フォルダで表示") }, row);
        // Every row's button reads the same; its description names the file it shows.
        button->setAccessibleDescription(name->fullText());
        // The path is captured by value because the handler outlives the loop and its reference.
        // The connection ends when the row's button is deleted.
        connect(button, &QAbstractButton::clicked, this, [this, file] { m_reveal.revealFiles({ file }); });
        layout->addWidget(new FileSymbol(symbolFor(file), row));
        layout->addWidget(name, 1);
        layout->addWidget(button);
        rows->addWidget(row);
        // Both lists grow together, so one index names the same file in each.
        m_names << name;
        m_reveals << button;
    }
}
