#pragma once

#include <QObject>

// The light or dark appearance the desktop asks for.
enum class QXColorScheme { light,
                           dark };

// Where the window learns the desktop's colour scheme; tests give their own.
class QXColorSchemeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QXColorScheme colorScheme() const = 0;

signals:
    void colorSchemeChanged();
};

// Qt 6.4 has no colour-scheme query, so the scheme is read from the
// application palette: a dark window colour means a dark desktop.
class QXSystemColorScheme final : public QXColorSchemeSource {
    Q_OBJECT
public:
    explicit QXSystemColorScheme(QObject* parent = nullptr);
    QXColorScheme colorScheme() const override;

    static QXColorScheme fromWindowLightness(int lightness);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QXColorScheme m_scheme;
};
