/*
 * Shows one row per camera slot and keeps it in step with the application model. Clicks and menu
 * choices go to the model, and its change signals lead back to a refresh that rewrites the texts,
 * check marks, menus and previews from the model's state. The preview widget registers as a viewer
 * of the camera session it is given, repaints when a frame arrives and mirrors the picture while
 * painting. Rows are built once, in the order of the model's slots, and are matched to them by
 * index afterwards.
 */
#include "ui/CameraCard.h"

#include "app/AppModel.h"
#include "design/QXPaletteScope.h"
#include "platform/CameraPreview.h"
#include "ui/VKAccessible.h"
#include "ui/VKButton.h"
#include "ui/VKCheckbox.h"
#include "ui/VKPopup.h"
#include "ui/VKStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVBoxLayout>

namespace {

// Chooses one of three texts by the interface language. It is called anew on each refresh, so a
// language change needs no retranslation step of its own.
QString pick(VKLanguage language, const QString& zh, const QString& en, const QString& ja)
{
    return VKText { zh, en, ja }.in(language);
}

}

CameraPreviewView::CameraPreviewView(QWidget* parent)
    : QWidget(parent)
{
    // 64 by 36 is a 16:9 box, so a 16:9 frame fills it without bars.
    setFixedSize(64, 36);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    VKAccessible::showAsOne(this, QAccessible::Graphic);
}

CameraPreviewView::~CameraPreviewView()
{
    // Gives back the viewer registration made in setSession(), so that the session does not go on
    // counting a widget that is gone.
    if (m_session)
        m_session->removeViewer();
}

void CameraPreviewView::setSession(std::shared_ptr<CameraPreview> session)
{
    // Refreshes pass the same session again and again; returning here avoids removing and adding
    // the viewer, which could interrupt a running preview.
    if (session == m_session)
        return;
    if (m_session) {
        // The old session may live on through other owners, so its signal is cut here; otherwise
        // its frames would keep repainting this widget.
        disconnect(m_session.get(), nullptr, this, nullptr);
        m_session->removeViewer();
    }
    m_session = std::move(session);
    if (m_session) {
        m_session->addViewer();
        // Queued, so update() runs on the widget's own thread even if the frame is announced from
        // another. The signal brings no picture: paintEvent() fetches the latest one, so several
        // signals may end in a single repaint.
        connect(m_session.get(), &CameraPreview::frameArrived, this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    }
    update();
}

void CameraPreviewView::setFlips(bool horizontal, bool vertical)
{
    if (horizontal == m_flipH && vertical == m_flipV)
        return;
    m_flipH = horizontal;
    m_flipV = vertical;
    update();
}

void CameraPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    painter.fillPath(shape, VKStyle::gray(VKGray::controlFill, this));
    // With no session, or before its first frame, the fill drawn above stays visible and the
    // border is still drawn over it.
    if (m_session) {
        const QImage frame = m_session->latestFrame();
        if (!frame.isNull()) {
            // Fits the whole frame into the box and centres it. A 640 by 480 frame becomes 48 by
            // 36, placed at x = 32 - 24 = 8 and y = 18 - 18 = 0, which leaves 8 pixels of fill on
            // either side.
            QSizeF fitted = QSizeF(frame.size()).scaled(box.size(), Qt::KeepAspectRatio);
            const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            // The clip and the mirroring must end with the picture; without the restore the border
            // below would be clipped and flipped too.
            painter.save();
            painter.setClipPath(shape);
            // Mirroring about the box's centre.
            painter.translate(box.center());
            // With the origin moved to the centre, a scale of -1 reflects about it: in the 64 wide
            // box x = 8 goes to 32 + 24 = 56. The translate after it moves the origin back, so the
            // target keeps its place.
            painter.scale(m_flipH ? -1 : 1, m_flipV ? -1 : 1);
            painter.translate(-box.center());
            painter.drawImage(target, frame);
            painter.restore();
        }
    }
    painter.setPen(QPen(VKStyle::gray(VKGray::cardStroke, this), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel of inset lets the 1 pixel pen cover whole pixels inside the widget, and the
    // radius shrinks by the same half, from 4 to 3.5, to follow the fill's corner.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
}

CameraCard::CameraCard(AppModel& model, QWidget* parent)
    : VKCard(QString(), QString(), new QWidget, parent)
    , m_model(model)
{
    auto* stack = new QVBoxLayout(content());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    // Every slot gets its row here and none is added later. The lambdas capture the slot's number
    // by value, since the reference into the model's list ends with the loop pass.
    for (const AppModel::CameraSlot& cameraSlot : m_model.cameraSlots()) {
        const int n = cameraSlot.slot;
        CameraSlotRow row;
        row.slot = n;
        row.checkbox = new VKCheckbox(QString::number(n));
        row.menu = new VKPopup([this, n](const std::optional<QString>& id) { m_model.setCameraDevice(n, id); });
        row.preview = new CameraPreviewView;
        row.flipHorizontal = new VKButton({});
        row.flipVertical = new VKButton({});
        for (VKButton* flip : { row.flipHorizontal, row.flipVertical }) {
            flip->setCheckable(true);
            flip->setFill(true);
        }
        // The model holds the on states; a click asks it and the refresh shows the answer.
        connect(row.checkbox, &QAbstractButton::clicked, this, [this, n](bool on) { m_model.setCameraEnabled(n, on); });
        connect(row.flipHorizontal, &QAbstractButton::clicked, this,
                [this, n](bool on) { m_model.setCameraFlip(n, on, std::nullopt); });
        // Each flip button sends its own direction and passes nullopt for the other. The clicked
        // signal is used because setChecked() does not emit it, so refresh() can set the buttons
        // without calling back into the model.
        connect(row.flipVertical, &QAbstractButton::clicked, this,
                [this, n](bool on) { m_model.setCameraFlip(n, std::nullopt, on); });

        auto* slotRow = new QHBoxLayout;
        slotRow->setSpacing(8);
        auto* checkFrame = new QWidget;
        checkFrame->setFixedSize(36, 30);
        auto* checkLayout = new QHBoxLayout(checkFrame);
        checkLayout->setContentsMargins(0, 0, 0, 0);
        checkLayout->addWidget(row.checkbox, 0, Qt::AlignLeft | Qt::AlignVCenter);
        slotRow->addWidget(checkFrame);
        slotRow->addWidget(row.menu, 1);
        slotRow->addWidget(row.preview);
        auto* flipRow = new QHBoxLayout;
        // The margin is the check box frame's 36 plus the row spacing of 8, so the flip buttons
        // start under the menu's left edge. A change to either number has to be made here too.
        flipRow->setContentsMargins(44, 0, 0, 0);
        flipRow->setSpacing(8);
        flipRow->addWidget(row.flipHorizontal, 1);
        flipRow->addWidget(row.flipVertical, 1);
        auto* slotBox = new QVBoxLayout;
        slotBox->setSpacing(4);
        slotBox->addLayout(slotRow);
        slotBox->addLayout(flipRow);
        stack->addLayout(slotBox);
        m_rows << row;
    }

    // The loop needs all these signals to share one member pointer type; a signal with other
    // parameters has to be connected separately.
    for (auto signal : { &AppModel::languageChanged, &AppModel::cameraSlotsChanged, &AppModel::camerasChanged,
                         &AppModel::phaseChanged, &AppModel::cameraSessionGenerationChanged })
        connect(&m_model, signal, this, &CameraCard::refresh);
    refresh();
}

// A chosen camera that is missing from the current list is shown as not connected, and the choice
// itself is kept, so its name returns when the camera does. The index must be a valid slot
// position, as at() does not accept others.
QString CameraCard::menuTitle(int index) const
{
    const VKLanguage lang = m_model.language();
    const AppModel::CameraSlot& cameraSlot = m_model.cameraSlots().at(index);
    if (cameraSlot.deviceID) {
        for (const CameraDevice& camera : m_model.cameras())
            if (camera.id == *cameraSlot.deviceID)
                return camera.name;
        return pick(lang, QStringLiteral("（未連接）"), QStringLiteral("(Not Connected)"), QStringLiteral("（未接続）"));
    }
    if (!m_model.cameras().isEmpty())
        return pick(lang, QStringLiteral("請選擇"), QStringLiteral("Choose"), QStringLiteral("選択してください"));
    return pick(lang, QStringLiteral("沒有可用的攝影機"), QStringLiteral("No Camera Available"), QStringLiteral("カメラがありません"));
}

void CameraCard::refresh()
{
    const VKLanguage lang = m_model.language();
    setTitle(pick(lang, QStringLiteral("攝影機"), QStringLiteral("Cameras"), QStringLiteral("カメラ")));
    setNote(pick(lang, QStringLiteral("每台各存一個影片檔，起點與畫面相同"), QStringLiteral("One file each, starting with the screen"),
                 QStringLiteral("カメラごとに別ファイル（画面と同時に開始）")));
    // Disabling the container disables the controls inside it as well, so one call locks the rows
    // in every phase other than idle.
    content()->setEnabled(m_model.phase().is(AppModel::Phase::Kind::idle));

    const QList<AppModel::CameraSlot>& allSlots = m_model.cameraSlots();
    const QList<CameraSelection> selections = m_model.cameraSelections();
    // Rows are fixed at construction while the slot list is read afresh, so the loop stops at the
    // shorter of the two.
    for (int i = 0; i < m_rows.size() && i < allSlots.size(); ++i) {
        CameraSlotRow& row = m_rows[i];
        const AppModel::CameraSlot& cameraSlot = allSlots[i];
        const QString n = QString::number(cameraSlot.slot);

        row.checkbox->setChecked(cameraSlot.enabled);
        row.checkbox->setAccessibleName(pick(lang, QStringLiteral("攝影機 ") + n, QStringLiteral("Camera ") + n,
                                             QStringLiteral("カメラ ") + n));
        row.checkbox->setToolTip(pick(lang, QStringLiteral("錄影時錄攝影機 ") + n + QStringLiteral("（檔名 cam") + n + QStringLiteral("）"),
                                      QStringLiteral("Record camera ") + n + QStringLiteral(" (file name cam") + n + QStringLiteral(")"),
                                      QStringLiteral("カメラ ") + n + QStringLiteral(" を収録（ファイル名 cam") + n + QStringLiteral("）")));

        // Cameras held by other enabled slots are left out of this menu. If slot 1 has A, slot 2
        // has B and a disabled slot 3 has C, the menu of slot 1 offers A and C: its own camera
        // stays, and a disabled slot reserves nothing.
        QSet<QString> taken;
        for (const AppModel::CameraSlot& other : allSlots)
            if (other.slot != cameraSlot.slot && other.enabled && other.deviceID)
                taken.insert(*other.deviceID);
        VKPopupSection section { QStringLiteral("_"), std::nullopt, {} };
        for (const CameraDevice& camera : m_model.cameras())
            if (!taken.contains(camera.id))
                section.options << VKPopupOption { camera.id, camera.name };
        row.menu->setTitle(menuTitle(i));
        row.menu->setAccessibleDescription(row.checkbox->accessibleName());
        row.menu->setSelection(cameraSlot.deviceID);
        row.menu->setEmptyText(pick(lang, QStringLiteral("沒有可用的攝影機"), QStringLiteral("No camera is available"),
                                    QStringLiteral("カメラがありません")));
        row.menu->setSections({ section });

        // An enabled slot counts as active only when the model also lists a selection for it; the
        // check mark alone does not open a preview.
        const bool active = cameraSlot.enabled && std::any_of(selections.cbegin(), selections.cend(), [&](const CameraSelection& s) {
                                return s.slot == cameraSlot.slot;
                            });
        // An inactive slot gets a null session, which makes the view give up its place as a viewer
        // and show the empty box.
        row.preview->setSession(active && cameraSlot.deviceID ? m_model.engine().previewSession(*cameraSlot.deviceID) : nullptr);
        row.preview->setFlips(cameraSlot.flipHorizontal, cameraSlot.flipVertical);
        row.preview->setAccessibleName(pick(lang, QStringLiteral("攝影機 ") + n + QStringLiteral(" 預覽"),
                                            QStringLiteral("Camera ") + n + QStringLiteral(" preview"),
                                            QStringLiteral("カメラ ") + n + QStringLiteral(" プレビュー")));
        // Reads the session set just above, so it has to stay after setSession(); earlier it would
        // describe the previous state.
        row.preview->setAccessibleDescription(row.preview->session() ? QString()
                                                                     : pick(lang, QStringLiteral("沒有畫面"), QStringLiteral("No picture"),
                                                                            QStringLiteral("映像なし")));

        // The flip buttons and the preview take their state from the same slot fields, so they
        // agree after each refresh, whichever signal caused it.
        row.flipHorizontal->setChecked(cameraSlot.flipHorizontal);
        row.flipHorizontal->setFaces({ { std::nullopt, pick(lang, QStringLiteral("左右反向"), QStringLiteral("Flip Horizontal"), QStringLiteral("左右反転")) } });
        row.flipHorizontal->setAccessibleName(pick(lang, QStringLiteral("攝影機 ") + n + QStringLiteral(" 左右反向"),
                                                   QStringLiteral("Camera ") + n + QStringLiteral(" flip horizontal"),
                                                   QStringLiteral("カメラ ") + n + QStringLiteral(" 左右反転")));
        row.flipHorizontal->setToolTip(pick(lang, QStringLiteral("預覽與錄下的攝影機檔都左右反向（錄影中不能改）"),
                                            QStringLiteral("Flip the preview and the recorded camera file left to right (locked while recording)"),
                                            QStringLiteral("プレビューと収録ファイルを左右反転（収録中は変更不可）")));
        row.flipVertical->setChecked(cameraSlot.flipVertical);
        row.flipVertical->setFaces({ { std::nullopt, pick(lang, QStringLiteral("上下反向"), QStringLiteral("Flip Vertical"), QStringLiteral("上下反転")) } });
        row.flipVertical->setAccessibleName(pick(lang, QStringLiteral("攝影機 ") + n + QStringLiteral(" 上下反向"),
                                                 QStringLiteral("Camera ") + n + QStringLiteral(" flip vertical"),
                                                 QStringLiteral("カメラ ") + n + QStringLiteral(" 上下反転")));
        row.flipVertical->setToolTip(pick(lang, QStringLiteral("預覽與錄下的攝影機檔都上下反向（錄影中不能改）"),
                                          QStringLiteral("Flip the preview and the recorded camera file upside down (locked while recording)"),
                                          QStringLiteral("プレビューと収録ファイルを上下反転（収録中は変更不可）")));
    }
}
