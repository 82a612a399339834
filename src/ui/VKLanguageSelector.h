#pragma once

#include "core/VKText.h"
#include "design/QXHover.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class AppModel;
class VKLabel;

// One language of the selector: its two-letter code on a rounded cell.
class VKLanguageCell final : public QAbstractButton {
    Q_OBJECT
public:
    VKLanguageCell(VKLanguage language, QWidget* parent = nullptr);

    VKLanguage language() const { return m_language; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hover->isOn(); }
    QColor background() const;
    QColor ink() const;
    static QString code(VKLanguage language);
    // What a screen reader reads for the cell: the language's own name, which
    // the drawn code (TW is a region) does not say.
    static QString languageName(VKLanguage language);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VKLanguage m_language;
    bool m_selected = false;
    QXHover* const m_hover = new QXHover(this);
};

// Switches the interface language: a label, then EN, JP and TW.
class VKLanguageSelector final : public QWidget {
    Q_OBJECT
public:
    explicit VKLanguageSelector(AppModel& model, QWidget* parent = nullptr);

    VKLabel* label() const { return m_label; }
    const QList<VKLanguageCell*>& cells() const { return m_cells; }

private:
    void refresh();

    AppModel& m_model;
    VKLabel* m_label;
    QList<VKLanguageCell*> m_cells;
};
