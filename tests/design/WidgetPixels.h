/*
 * Turns a widget into an image and gives tests the colour arithmetic to check its pixels. A test
 * renders, works out the expected colour with rgb or over, and compares it with near, whose
 * failure text shows both colours.
 */
#pragma once

#include "design/QXColorRules.h"

#include <QColor>
#include <QImage>
#include <QLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace design_testing {

// Renders a widget and its children over a plain background (transparent by
// default), at the widget's own size, as the screen would show it.
inline QImage render(QWidget& widget, QColor background = Qt::transparent)
{
    widget.ensurePolished();
    if (widget.layout())
        widget.layout()->activate();
    // A size set explicitly is kept. Otherwise the size hint is used, which is why polishing and
    // layout come first.
    if (widget.size().isEmpty() || !widget.testAttribute(Qt::WA_Resized))
        widget.resize(widget.sizeHint().expandedTo(widget.minimumSize()));
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    // Leaving out DrawWindowBackground keeps the fill visible wherever the widget paints nothing.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline QColor rgb(const QXColor& c)
{
    return QColor(c.r, c.g, c.b);
}

// Source-over of a colour with an opacity on an opaque background.
inline QColor over(const QXColor& top, const QColor& below)
{
    // Black at opacity 0.5 over white gives 127.5, rounded to 128. The alpha of below is ignored
    // and the result is opaque.
    const double a = top.opacity;
    auto mix = [a](int t, int b) { return int(std::lround(t * a + b * (1 - a))); };
    return QColor(mix(top.r, below.red()), mix(top.g, below.green()), mix(top.b, below.blue()));
}

inline testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 0)
{
    const bool close = std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance
        && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
    if (close)
        return testing::AssertionSuccess();
    auto text = [](const QColor& c) {
        return "(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) + ","
            + std::to_string(c.alpha()) + ")";
    };
    return testing::AssertionFailure() << "colour " << text(actual) << " is not " << text(expected);
}

}
