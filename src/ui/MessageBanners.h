#pragma once

#include "ui/VKSymbol.h"

#include <QWidget>

class AppModel;
class VKSelectableText;
class VKButton;

// One banner: a symbol, the selectable message and a Close button on a tinted
// rounded rectangle.
class VKBanner final : public QWidget {
    Q_OBJECT
public:
    VKBanner(VKSymbol symbol, QColor color, QWidget* parent = nullptr);

    void setMessage(const QString& message, const QString& closeTitle);
    VKSelectableText* message() const { return m_message; }
    VKButton* closeButton() const { return m_close; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    VKSelectableText* m_message;
    VKButton* m_close;
};

// The error banner above the translation warning, each shown only while its
// model field holds a text.
class MessageBanners final : public QWidget {
    Q_OBJECT
public:
    explicit MessageBanners(AppModel& model, QWidget* parent = nullptr);

    VKBanner* errorBanner() const { return m_error; }
    VKBanner* warningBanner() const { return m_warning; }

private:
    void refresh();

    AppModel& m_model;
    VKBanner* m_error;
    VKBanner* m_warning;
};
