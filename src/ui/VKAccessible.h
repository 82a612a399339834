#pragma once

#include <QAccessible>

class QObject;
class QWidget;

// How assistive technology (a screen reader, through AT-SPI) sees the window's
// custom-painted widgets: what each is, the text a sighted user reads on it and
// its on, selected or open state. Qt's own interfaces see only plain widgets
// in them, without names or states.
namespace VKAccessible {

// Registers the interfaces; before the first widget is shown. Calling it again changes nothing.
void install();

// Tells assistive technology that a widget's name or states changed.
void nameChanged(QObject* widget);
void stateChanged(QObject* widget, QAccessible::State changed);

// A plain widget read as one element of the role, with its accessible name
// and description; what it holds is not read apart.
void showAsOne(QWidget* widget, QAccessible::Role role);

}
