#pragma once

#include "design/QXHover.h"
#include "ui/VKStyle.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;

// The key of the one text being edited in the transcript, shared by all its
// texts; absent while none is.
class VKEditingKey final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString>& value() const { return m_value; }
    void setValue(std::optional<QString> value);

signals:
    void changed();

private:
    std::optional<QString> m_value;
};

// Plain text that turns into a text field when clicked and hands the typed
// text on when editing ends, unless Escape was pressed.
class VKEditableText final : public QWidget {
    Q_OBJECT
public:
    VKEditableText(QString key, VKEditingKey& editingKey, double size, VKGray color, QString placeholder,
                   std::function<void(QString)> onCommit, QWidget* parent = nullptr);
    ~VKEditableText() override;

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setPlaceholder(const QString& placeholder);
    const QString& key() const { return m_key; }
    bool isEditing() const;
    // As a click on the text does.
    void startEditing();
    bool isHovered() const { return m_hover->isOn(); }
    // The shown text and its colour while not editing.
    QString shownText() const;
    QColor shownColor() const;
    // The field while editing, else null.
    QPlainTextEdit* field() const { return m_field; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followEditingKey();
    void openField();
    void closeField();
    void fitField();
    void tintField();
    QFont font() const;

    QString m_key;
    VKEditingKey& m_editingKey;
    double m_size;
    VKGray m_color;
    QString m_placeholder;
    std::function<void(QString)> m_onCommit;
    QString m_text;
    QPlainTextEdit* m_field = nullptr;
    QString m_openedWith;
    bool m_cancelled = false;
    QXHover* const m_hover = new QXHover(this);
};
