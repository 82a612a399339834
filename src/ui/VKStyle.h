#pragma once

#include "design/QXColorRules.h"

#include <QColor>
#include <QFont>

class QPainter;
class QWidget;

// The window's own neutral greys; each has a dark and a light value and
// follows the theme of the palette in effect, so greys and accent always agree.
enum class VKGray { windowBackground,
                    cardFill,
                    controlFill,
                    cardStroke,
                    primaryText,
                    secondaryText,
                    tertiaryText };

namespace VKStyle {

QColor gray(VKGray gray, QXThemeMode theme);
// The grey in the theme of the widget's palette scope.
QColor gray(VKGray gray, const QWidget* widget);

// The same in both themes.
QColor alertRed();
QColor warnAmber();
QColor onProminent();

// The interface's face: Inter when installed, else the desktop's own.
QString interfaceFamily();
// The interface's face at a pixel size.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal, bool italic = false);
QFont bodyFont(); // 16 regular
QFont labelFont(); // 15 regular
QFont headingFont(); // 15 semibold
QFont noteFont(); // 14 regular

// Monospaced digits, drawn by hand because Qt 6.4 cannot ask a face for its
// tabular figures and Inter's are proportional: the text is laid out as if
// every digit were a zero, and each digit is centred in its zero's place, so
// changing digits keep a text's width and the other characters' places.
double tabularWidth(const QFont& font, const QString& text);
// One line in rect, placed by the horizontal part of alignment, centred vertically.
void drawTabular(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text);

// Selected text in the window's tint, the palette's accentFill, with the
// near-black of prominent buttons on it; in every colour group, so a
// selection keeps its colour while the window is in the background.
void tintSelection(QPalette& palette, const QWidget* widget);

// Controls are drawn at 40 % opacity while disabled.
double enabledOpacity(const QWidget* widget);

// A colour with its brightness lowered (pressed buttons).
QColor darkened(const QColor& color, double amount);

}
