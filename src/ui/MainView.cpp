/*
 * Builds the window's two columns and keeps three things in step with their sources: the palette,
 * the floating hue card and the output files card. Hue, saturation, theme and colour scheme
 * changes all end in updatePalette. The shared m_hueOpen binding controls the overlay: when its
 * value changes, updateHueCard shows or hides both the click catcher and the card. The overlay
 * lies outside the layouts, so placeOverlay positions it by hand.
 */
#include "ui/MainView.h"

#include "app/AppModel.h"
#include "design/QXColorScheme.h"
#include "design/QXHueStore.h"
#include "design/QXHueRing.h"
#include "design/QXHueWheel.h"
#include "design/QXPaletteScope.h"
#include "design/QXPopoverCard.h"
#include "platform/settings/Defaults.h"
#include "ui/CameraCard.h"
#include "ui/LevelsCard.h"
#include "ui/MessageBanners.h"
#include "ui/OutputFilesCard.h"
#include "ui/RecordBar.h"
#include "ui/SettingsCard.h"
#include "ui/TranscriptCard.h"
#include "ui/VKAccessible.h"
#include "ui/VKStyle.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Used both as the outer margin and as the gap between columns and between cards.
constexpr int spacing = 10;
constexpr int leftWidth = 372;
// Distance from the window's top to the visible card, as hueCardTrailing is from its right edge;
// placeOverlay corrects for the space around the card.
constexpr int hueCardTop = 78;
constexpr int hueCardTrailing = 22;

// Lies over the whole window while the hue card is open; a click on it closes the card.
class TapCatcher final : public QWidget {
public:
    TapCatcher(QXBoolBinding& open, QWidget* parent)
        : QWidget(parent)
        , m_open(open)
    {
    }

protected:
    // Accepting the press keeps it from passing on to the parent view. Clearing the binding leads
    // through valueChanged to updateHueCard, which hides this widget as well.
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        m_open.setValue(false);
    }

private:
    QXBoolBinding& m_open;
};

}

std::unique_ptr<QXHueStore> MainView::makeHueStore(Defaults& defaults)
{
    const QString legacyKey = QStringLiteral("Velkor.accentHue");
    const QString hueKey = QStringLiteral("Velkor_hue");
    if (const std::optional<double> legacy = defaults.number(legacyKey)) {
        // An existing new value wins, and a value that is not finite or lies outside 0 to 1 is
        // dropped. Negative zero passes the range test, so it is stored as plain 0.0.
        if (!defaults.contains(hueKey) && std::isfinite(*legacy) && *legacy >= 0 && *legacy <= 1)
            defaults.setValue(hueKey, *legacy == 0 ? 0.0 : *legacy);
        // Removed whether or not it was carried over, so a numeric old value is considered once.
        // This runs before the store is built on the same defaults.
        defaults.remove(legacyKey);
    }
    return std::make_unique<QXHueStore>(QStringLiteral("Velkor_"), defaults);
}

// The initialisers depend on the member order: m_scope asks m_hueStore for a palette and m_scheme
// for the scheme, so both must be declared before it.
MainView::MainView(AppModel& model, FileReveal& reveal, Defaults& defaults, std::unique_ptr<QXColorSchemeSource> scheme,
                   QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_reveal(reveal)
    , m_scheme(scheme ? std::move(scheme) : std::make_unique<QXSystemColorScheme>())
    , m_hueStore(makeHueStore(defaults))
    , m_scope(new QXPaletteScope(this, m_hueStore->palette(m_scheme->colorScheme())))
    , m_left(new QWidget(this))
    , m_right(new QWidget(this))
{
    VKAccessible::install();
    // At this width the right column gets 943 - 372 - 3 * 10 = 541 pixels.
    setMinimumSize(943, 720);

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(spacing, spacing, spacing, spacing);
    columns->setSpacing(spacing);
    columns->addWidget(m_left, 0);
    columns->addWidget(m_right, 1);
    m_left->setFixedWidth(leftWidth);

    auto* left = new QVBoxLayout(m_left);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(spacing);
    m_settings = new SettingsCard(model, reveal, m_left);
    m_camera = new CameraCard(model, m_left);
    m_levels = new LevelsCard(model, m_left);
    left->addWidget(m_settings);
    left->addWidget(m_camera);
    // The levels card alone stretches, so it takes the height the two cards above leave over.
    left->addWidget(m_levels, 1);

    m_rightLayout = new QVBoxLayout(m_right);
    m_rightLayout->setContentsMargins(0, 0, 0, 0);
    m_rightLayout->setSpacing(spacing);
    m_recordBar = new RecordBar(model, *m_hueStore, m_hueOpen, m_right);
    m_banners = new MessageBanners(model, m_right);
    m_transcript = new TranscriptCard(model, m_right);
    m_rightLayout->addWidget(m_recordBar);
    m_rightLayout->addWidget(m_banners);
    m_rightLayout->addWidget(m_transcript, 1);

    m_tapCatcher = new TapCatcher(m_hueOpen, this);
    auto* wheel = new QXHueWheel(*m_hueStore, true);
    m_hueCard = new QXPopoverCard(QXPopoverCard::compactPadding, wheel, this);
    const auto nameRing = [this, wheel] {
        wheel->ring()->setAccessibleName(
            VKText { QStringLiteral("色相"), QStringLiteral("Hue"), QStringLiteral("色相") }.in(m_model.language()));
    };
    nameRing();
    connect(&m_model, &AppModel::languageChanged, this, nameRing);
    // Applies the binding's present value once, as the connection below reports just later
    // changes.
    updateHueCard();
    connect(&m_hueOpen, &QXBoolBinding::valueChanged, this, &MainView::updateHueCard);

    connect(m_hueStore.get(), &QXHueStore::hueChanged, this, &MainView::updatePalette);
    connect(m_hueStore.get(), &QXHueStore::satChanged, this, &MainView::updatePalette);
    connect(m_hueStore.get(), &QXHueStore::storedThemeChanged, this, &MainView::updatePalette);
    connect(m_scheme.get(), &QXColorSchemeSource::colorSchemeChanged, this, &MainView::updatePalette);
    connect(&m_model, &AppModel::lastOutputFilesChanged, this, &MainView::updateOutputFiles);
    updateOutputFiles();
}

// Defined here, where QXHueStore is a complete type; the header merely declares it, and unique_ptr
// needs the full type to delete it.
MainView::~MainView() = default;

void MainView::updatePalette()
{
    m_scope->setPalette(m_hueStore->palette(m_scheme->colorScheme()));
}

void MainView::updateHueCard()
{
    const bool open = m_hueOpen.value();
    m_tapCatcher->setVisible(open);
    m_hueCard->setVisible(open);
    if (open) {
        // Resizes are ignored while the card is closed, so its place must be worked out on
        // opening. The card is raised after the catcher; the other way round, clicks meant for the
        // wheel would close it.
        placeOverlay();
        m_tapCatcher->raise();
        m_hueCard->raise();
    }
}

void MainView::placeOverlay()
{
    m_tapCatcher->setGeometry(rect());
    // Sized first, because the position is computed from the card's rectangle inside its widget.
    // With that rectangle at x 20 and 200 wide in a 943-pixel window, the widget moves to 943 - 22
    // - 220 = 701, and the visible right edge lands at 921.
    m_hueCard->adjustSize();
    const QRect card = m_hueCard->cardRect();
    m_hueCard->move(width() - hueCardTrailing - (card.x() + card.width()), hueCardTop - card.y());
}

void MainView::updateOutputFiles()
{
    const bool shown = !m_model.lastOutputFiles().isEmpty();
    // A change from one non-empty list to another takes neither branch: the existing card listens
    // to the same signal and rebuilds its own rows.
    if (shown && !m_outputFiles) {
        m_outputFiles = new OutputFilesCard(m_model, m_reveal, m_right);
        m_rightLayout->addWidget(m_outputFiles);
    } else if (!shown && m_outputFiles) {
        m_rightLayout->removeWidget(m_outputFiles);
        m_outputFiles->hide();
        // The card's own Close button can bring us here during its click, so deletion waits for
        // the event loop. Hiding takes the card off the screen at once, and the null pointer lets
        // the next list create a new one.
        m_outputFiles->deleteLater();
        m_outputFiles = nullptr;
    }
}

void MainView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), VKStyle::gray(VKGray::windowBackground, this));
}

void MainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_hueOpen.value())
        placeOverlay();
}
