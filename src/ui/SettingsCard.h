#pragma once

#include "core/VKText.h"
#include "ui/VKCard.h"

#include <QStringList>

#include <functional>
#include <optional>

class AppModel;
class FileReveal;
class VKButton;
class VKLabel;
class VKPopup;

// What to record and where: the capture source with a refresh button, the
// microphone, the speech language and the output folder. Works only while idle.
class SettingsCard final : public VKCard {
    Q_OBJECT
public:
    // Asks for a folder, starting in start, with prompt as the confirming button's title.
    using FolderChooser = std::function<std::optional<QString>(const QString& start, const QString& prompt)>;

    SettingsCard(AppModel& model, FileReveal& reveal, QWidget* parent = nullptr);

    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    QString sourceTitle() const;
    QString microphoneTitle() const;
    QStringList localeIDs() const;
    // The language's own name for itself, or the identifier when it has none.
    static QString localeName(const QString& identifier);
    static bool localeOrder(const QString& a, const QString& b);
    static int labelWidth(VKLanguage language);

    void refresh();
    void chooseFolder();
    void openFolder();

    VKPopup* sourcePopup() const { return m_source; }
    VKPopup* microphonePopup() const { return m_microphone; }
    VKPopup* languagePopup() const { return m_language; }
    VKButton* refreshButton() const { return m_refresh; }
    VKButton* folderButton() const { return m_choose; }
    VKButton* openFolderButton() const { return m_openFolder; }
    VKLabel* folderPath() const { return m_folderPath; }
    QWidget* folderField() const { return m_folderField; }
    QList<VKLabel*> rowLabels() const { return m_labels; }

private:
    AppModel& m_model;
    FileReveal& m_reveal;
    FolderChooser m_chooseFolder;
    QList<VKLabel*> m_labels;
    VKPopup* m_source;
    VKButton* m_refresh;
    VKPopup* m_microphone;
    VKPopup* m_language;
    QWidget* m_folderField;
    VKLabel* m_folderPath;
    VKButton* m_choose;
    VKButton* m_openFolder;
};
