#pragma once

#include "app/AppModelFixture.h"
#include "design/QXPaletteScope.h"
#include "design/WidgetPixels.h"
#include "platform/FileReveal.h"
#include "ui/VKStyle.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <memory>

// Records what the views ask the file manager to show.
class RecordingFileReveal final : public FileReveal {
public:
    QList<QStringList> revealed;
    QStringList openedFolders;

    void revealFiles(const QStringList& paths) override { revealed << paths; }
    void openFolder(const QString& path) override { openedFolders << path; }
};

// The model over the fakes, and a host widget with a palette scope in which
// views are laid out at a given size and rendered as the screen would show them.
class UITest : public AppModelTest {
protected:
    RecordingFileReveal reveal;
    std::unique_ptr<QWidget> host;
    QXPaletteScope* scope = nullptr;

    QXPalette lightPalette() const { return QXPalette(QXThemeMode::light, 0.55, 1); }

    // Puts the view into a fresh host with the given palette, shows it (offscreen) at the size.
    template <class View>
    View* place(View* view, QSize size, const QXPalette& palette = QXPalette(QXThemeMode::dark, 0.55, 1))
    {
        host = std::make_unique<QWidget>();
        scope = new QXPaletteScope(host.get(), palette);
        view->setParent(host.get());
        host->resize(size);
        view->setGeometry(QRect(QPoint(0, 0), size));
        host->show();
        layout(view);
        return view;
    }

    static void layout(QWidget* view)
    {
        testing_support::drainEvents();
        view->ensurePolished();
        if (view->layout())
            view->layout()->activate();
        testing_support::drainEvents();
    }

    static QImage grab(QWidget* widget)
    {
        layout(widget);
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    static QColor pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

    static void click(QWidget* widget, QPoint at = {})
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        testing_support::drainEvents();
    }

    void TearDown() override
    {
        host.reset();
        AppModelTest::TearDown();
    }
};
