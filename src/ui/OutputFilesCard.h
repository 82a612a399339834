#pragma once

#include "ui/VKCard.h"
#include "ui/VKSymbol.h"

#include <QList>

class AppModel;
class FileReveal;
class VKButton;
class VKLabel;
class VKSelectableText;

// The files of the last saved recording, each with a button that shows it in
// the file manager, and buttons to show them all or to dismiss the list.
class OutputFilesCard final : public VKCard {
    Q_OBJECT
public:
    OutputFilesCard(AppModel& model, FileReveal& reveal, QWidget* parent = nullptr);

    static VKSymbol symbolFor(const QString& path);

    VKLabel* heading() const { return m_heading; }
    VKButton* revealAllButton() const { return m_revealAll; }
    VKButton* closeButton() const { return m_close; }
    // One per file, in order: the shown name and the reveal button.
    QList<VKSelectableText*> fileNames() const { return m_names; }
    QList<VKButton*> revealButtons() const { return m_reveals; }

private:
    void refresh();

    AppModel& m_model;
    FileReveal& m_reveal;
    VKLabel* m_heading;
    VKButton* m_revealAll;
    VKButton* m_close;
    QWidget* m_rows;
    QList<VKSelectableText*> m_names;
    QList<VKButton*> m_reveals;
};
