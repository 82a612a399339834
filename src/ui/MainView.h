#pragma once

#include "design/QXBoolBinding.h"
#include "design/QXColorScheme.h"

#include <QWidget>

#include <memory>

class AppModel;
class CameraCard;
class Defaults;
class FileReveal;
class LevelsCard;
class MessageBanners;
class OutputFilesCard;
class QVBoxLayout;
class QXHueStore;
class QXPaletteScope;
class QXPopoverCard;
class RecordBar;
class SettingsCard;
class TranscriptCard;

// The root view of the window: the settings, camera and levels cards on the
// left; the record bar, banners, transcript and output files on the right; the
// hue wheel floating over them while open. Owns the accent-hue store and gives
// the whole tree its palette.
class MainView final : public QWidget {
    Q_OBJECT
public:
    // The colour scheme source defaults to the desktop's.
    MainView(AppModel& model, FileReveal& reveal, Defaults& defaults,
             std::unique_ptr<QXColorSchemeSource> scheme = nullptr, QWidget* parent = nullptr);
    ~MainView() override;

    // Moves the older hue setting to the store's key, then builds the store.
    static std::unique_ptr<QXHueStore> makeHueStore(Defaults& defaults);

    QXHueStore& hueStore() const { return *m_hueStore; }
    QXBoolBinding& hueOpen() { return m_hueOpen; }
    QXPaletteScope& paletteScope() const { return *m_scope; }
    SettingsCard* settingsCard() const { return m_settings; }
    CameraCard* cameraCard() const { return m_camera; }
    LevelsCard* levelsCard() const { return m_levels; }
    RecordBar* recordBar() const { return m_recordBar; }
    MessageBanners* banners() const { return m_banners; }
    TranscriptCard* transcriptCard() const { return m_transcript; }
    // Null while the model lists no output files.
    OutputFilesCard* outputFilesCard() const { return m_outputFiles; }
    QWidget* leftColumn() const { return m_left; }
    QWidget* rightColumn() const { return m_right; }
    QWidget* tapCatcher() const { return m_tapCatcher; }
    QXPopoverCard* hueCard() const { return m_hueCard; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updatePalette();
    void updateHueCard();
    void updateOutputFiles();
    void placeOverlay();

    AppModel& m_model;
    FileReveal& m_reveal;
    std::unique_ptr<QXColorSchemeSource> m_scheme;
    std::unique_ptr<QXHueStore> m_hueStore;
    QXBoolBinding m_hueOpen;
    QXPaletteScope* m_scope;
    QWidget* m_left;
    QWidget* m_right;
    QVBoxLayout* m_rightLayout;
    SettingsCard* m_settings;
    CameraCard* m_camera;
    LevelsCard* m_levels;
    RecordBar* m_recordBar;
    MessageBanners* m_banners;
    TranscriptCard* m_transcript;
    OutputFilesCard* m_outputFiles = nullptr;
    QWidget* m_tapCatcher;
    QXPopoverCard* m_hueCard;
};
