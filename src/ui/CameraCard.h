#pragma once

#include "ui/VKCard.h"

#include <QList>
#include <QWidget>

#include <memory>

class AppModel;
class CameraPreview;
class VKButton;
class VKCheckbox;
class VKPopup;

// The live picture of one camera session, fitted into its box with its aspect
// ratio kept and mirrored as the slot's flips say. No session shows only the
// box's fill.
class CameraPreviewView final : public QWidget {
    Q_OBJECT
public:
    explicit CameraPreviewView(QWidget* parent = nullptr);
    ~CameraPreviewView() override;

    void setSession(std::shared_ptr<CameraPreview> session);
    const std::shared_ptr<CameraPreview>& session() const { return m_session; }
    void setFlips(bool horizontal, bool vertical);
    bool flipHorizontal() const { return m_flipH; }
    bool flipVertical() const { return m_flipV; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<CameraPreview> m_session;
    bool m_flipH = false;
    bool m_flipV = false;
};

// One camera slot: its check box, camera menu and preview, and the flip row.
struct CameraSlotRow {
    int slot = 0;
    VKCheckbox* checkbox = nullptr;
    VKPopup* menu = nullptr;
    CameraPreviewView* preview = nullptr;
    VKButton* flipHorizontal = nullptr;
    VKButton* flipVertical = nullptr;
};

// Switches the three camera slots on and off, picks their cameras, mirrors
// them and shows their live previews. Works only while idle; the previews keep
// running during a recording.
class CameraCard final : public VKCard {
    Q_OBJECT
public:
    explicit CameraCard(AppModel& model, QWidget* parent = nullptr);

    const QList<CameraSlotRow>& rows() const { return m_rows; }
    QString menuTitle(int index) const;

private:
    void refresh();

    AppModel& m_model;
    QList<CameraSlotRow> m_rows;
};
