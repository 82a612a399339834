/*
 * Shows the model's error and translation warning as tinted banners. Data runs one way: a Close
 * button clears the model's field, the model's signal calls refresh, and refresh hides the banner.
 * The buttons never hide anything themselves, so the view cannot disagree with the model. A
 * language change takes the same path and words both texts anew.
 */
#include "ui/MessageBanners.h"

#include "app/AppModel.h"
#include "ui/VKButton.h"
#include "ui/VKSelectableText.h"
#include "ui/VKStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The symbol in a frame 22 pixels high.
class BannerSymbol final : public QWidget {
public:
    // The colour is fixed for the symbol's lifetime; the banner passes its own, so symbol, fill
    // and outline share one hue.
    BannerSymbol(VKSymbol symbol, QColor color, QWidget* parent)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_color(color)
    {
        setFixedSize(20, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        vkPaintSymbol(painter, m_symbol, QRectF(rect()), 16, m_color);
    }

private:
    VKSymbol m_symbol;
    QColor m_color;
};

}

VKBanner::VKBanner(VKSymbol symbol, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_message(new VKSelectableText(VKStyle::systemFont(15), VKGray::primaryText))
    , m_close(new VKButton({}))
{
    m_message->setContentsMargins(0, 2, 0, 2);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    // All three parts are aligned to the top, so the symbol and Close stay beside the first line
    // when a long message wraps. The message alone stretches.
    layout->addWidget(new BannerSymbol(symbol, color, this), 0, Qt::AlignTop);
    layout->addWidget(m_message, 1, Qt::AlignTop);
    layout->addWidget(m_close, 0, Qt::AlignTop);
}

// Takes the button's title along with the message because both depend on the language and are
// replaced together.
void VKBanner::setMessage(const QString& message, const QString& closeTitle)
{
    m_message->setFullText(message);
    m_close->setFaces({ { std::nullopt, closeTitle } });
    // Which banner a Close closes, for a screen reader: its message.
    m_close->setAccessibleDescription(message);
}

void VKBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    fill.setAlphaF(0.14f);
    QColor stroke = m_color;
    stroke.setAlphaF(0.6f);
    // The fill covers the whole widget, but a 1-pixel outline is centred on its path. Moving the
    // path in by half a pixel keeps the line from being cut at the edges, and the radius shrinks
    // by the same half, 8 to 7.5, so the corners stay concentric.
    const QRectF area(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(area, 8, 8);
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
}

MessageBanners::MessageBanners(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_error(new VKBanner(VKSymbol::exclamationTriangleFill, VKStyle::alertRed(), this))
    , m_warning(new VKBanner(VKSymbol::exclamationCircleFill, VKStyle::warnAmber(), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Spaced like the cards of the column they stand in.
    layout->setSpacing(10);
    layout->addWidget(m_error);
    layout->addWidget(m_warning);
    // Clearing the field is all a click does; errorMessageChanged then brings the banner down
    // through refresh.
    connect(m_error->closeButton(), &QAbstractButton::clicked, this, [this] { m_model.setErrorMessage(std::nullopt); });
    connect(m_warning->closeButton(), &QAbstractButton::clicked, this,
            [this] { m_model.setTranslationWarning(std::nullopt); });
    connect(&m_model, &AppModel::errorMessageChanged, this, &MessageBanners::refresh);
    connect(&m_model, &AppModel::translationWarningChanged, this, &MessageBanners::refresh);
    connect(&m_model, &AppModel::languageChanged, this, &MessageBanners::refresh);
    refresh();
}

void MessageBanners::refresh()
{
    const VKLanguage lang = m_model.language();
    const QString close = VKText { QStringLiteral("關閉"), QStringLiteral("Close"), QStringLiteral("閉じる") }.in(lang);
    const std::optional<VKText>& error = m_model.errorMessage();
    const std::optional<VKText>& warning = m_model.translationWarning();
    // A hidden banner takes neither height nor spacing in the layout, so a lone warning moves up
    // to the top. Its old text stays in place until the next message replaces it.
    m_error->setVisible(error.has_value());
    if (error)
        m_error->setMessage(error->in(lang), close);
    m_warning->setVisible(warning.has_value());
    if (warning)
        m_warning->setMessage(warning->in(lang), close);
    // With both fields empty the whole widget hides, which spares the column an empty gap. Without
    // a parent this is skipped, since showing a parentless widget would open it as a window of its
    // own.
    if (parentWidget())
        setVisible(error || warning);
}
