/*
 * Gives assistive technology an element for each kind of custom widget handled in makeElement, the
 * factory that install() hands to Qt. The elements read names and states from the widget when
 * asked and keep no copy, so widget code has to announce changes through nameChanged() and
 * stateChanged(). Roles, by contrast, are fixed when an element is made. Actions travel the other
 * way: doAction() ends in the same call on the widget that a user's press leads to, behind a check
 * that the widget is enabled.
 */
#include "ui/VKAccessible.h"

#include "design/QXHueButton.h"
#include "design/QXHueRing.h"
#include "design/QXSegmented.h"
#include "ui/VKButton.h"
#include "ui/VKCheckbox.h"
#include "ui/VKEditableText.h"
#include "ui/VKLabel.h"
#include "ui/VKLanguageSelector.h"
#include "ui/VKPopup.h"
#include "ui/VKSpinner.h"

#include <QAccessibleWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWindow>

#include <vector>

namespace {

// The dynamic property that links showAsOne(), which writes it, to makeElement(), which reads it.
constexpr const char* oneElementRole = "vkAccessibleRole";

// An element whose children are not read apart: its name says it all.
class OneElement : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    // The three child methods have to agree. QAccessibleWidget would otherwise list the child
    // widgets, and a client could still reach them by index or by asking for their position.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// Reads as the label's own text unless the widget was given an accessible name.
class LabelElement final : public OneElement {
public:
    explicit LabelElement(VKLabel* label)
        : OneElement(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // Only the name falls back to the shown text; descriptions and other kinds of text keep
        // Qt's answer.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<VKLabel*>(widget())->text();
        return OneElement::text(t);
    }
};

// A button pressed through assistive technology acts as a click does.
class ButtonElement : public OneElement {
public:
    ButtonElement(QAbstractButton* button, QAccessible::Role role)
        : OneElement(button, role)
    {
    }

    // The constructors take nothing but a QAbstractButton, so the cast holds for this class and
    // its subclasses.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the widget wins. Otherwise shownText() decides, which
        // subclasses override when they paint something other than the button's text.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return shownText();
        return OneElement::text(t);
    }

    // The common part of the state; subclasses call this first and then add or replace flags.
    QAccessible::State state() const override
    {
        QAccessible::State s = OneElement::state();
        if (button()->isCheckable()) {
            s.checkable = true;
            s.checked = button()->isChecked();
        }
        // Pressed means held down at this moment. An on switch that nobody is pressing is checked
        // but not pressed.
        s.pressed = button()->isDown();
        return s;
    }

    // One action is offered, named after what a click does: toggle for a checkable button, press
    // for others.
    QStringList actionNames() const override
    {
        return { button()->isCheckable() ? QAccessibleActionInterface::toggleAction()
                                         : QAccessibleActionInterface::pressAction() };
    }

    void doAction(const QString& name) override
    {
        if (!widget()->isEnabled())
            return;
        // All three names lead to click(), whichever one actionNames() offers. PopupElement relies
        // on this: it offers only the menu action and needs no doAction() of its own.
        if (name == QAccessibleActionInterface::pressAction() || name == QAccessibleActionInterface::toggleAction()
            || name == QAccessibleActionInterface::showMenuAction())
            button()->click();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    // Text to read when no accessible name is set.
    virtual QString shownText() const { return button()->text(); }
};

// A push button, or an on/off switch that is selected while on. The switch
// reads as a check box: the AT-SPI bridge of Qt 6.4 tells a checkable push
// button's on state as nothing else.
class PushButtonElement final : public ButtonElement {
public:
    // The role is chosen once, here. Qt keeps an object's interface after the first request, so a
    // button has to be made checkable before then to read as a check box.
    explicit PushButtonElement(VKButton* button)
        : ButtonElement(button, button->isCheckable() ? QAccessible::CheckBox : QAccessible::Button)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = ButtonElement::state();
        // Follows the on state, so an on switch reports checkable, checked and selected together,
        // and a plain button none of them.
        s.selected = button()->isCheckable() && button()->isChecked();
        return s;
    }

protected:
    // A VKButton paints the text of its current face, not QAbstractButton::text(). A face with
    // only a symbol gives an empty string here, so such a button needs an accessible name.
    QString shownText() const override { return static_cast<VKButton*>(button())->face().text; }
};

// A button that reports being chosen as selected, taken from the cell's isSelected() and not from
// a checked state.
class LanguageCellElement final : public ButtonElement {
public:
    explicit LanguageCellElement(VKLanguageCell* cell)
        : ButtonElement(cell, QAccessible::Button)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = ButtonElement::state();
        s.selectable = true;
        s.selected = static_cast<VKLanguageCell*>(button())->isSelected();
        return s;
    }
};

// Shows the hue wheel's card below it while open.
class HueButtonElement final : public ButtonElement {
public:
    explicit HueButtonElement(QXHueButton* button)
        : ButtonElement(button, QAccessible::Button)
    {
    }

    // Adds whether the card is open, so a client can tell if a press will show or hide it.
    QAccessible::State state() const override
    {
        QAccessible::State s = ButtonElement::state();
        s.expandable = true;
        s.expanded = static_cast<QXHueButton*>(button())->isOpen();
        return s;
    }
};

// The chooser reads as the choice it shows; its description says what it
// chooses. Its open list is its child, as a combo box's list is: a popup
// window is not among the application's own.
class PopupElement final : public ButtonElement {
public:
    explicit PopupElement(VKPopup* popup)
        : ButtonElement(popup, QAccessible::ComboBox)
    {
    }

    // The list while it is open, otherwise null. All three child methods go through here, so the
    // count, the child and its index cannot disagree about a closed list.
    VKPopupList* openList() const
    {
        auto* popup = static_cast<VKPopup*>(button());
        return popup->isOpen() ? popup->list() : nullptr;
    }
    int childCount() const override { return openList() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        VKPopupList* list = openList();
        // The list's element comes from the same factory, where it becomes a PopupListElement.
        return index == 0 && list ? QAccessible::queryAccessibleInterface(list) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        VKPopupList* list = openList();
        // Compares the widget behind the interface, not the interface itself. A null child or a
        // closed list gives -1.
        return list && child && child->object() == list ? 0 : -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = ButtonElement::state();
        s.hasPopup = true;
        s.expandable = true;
        s.expanded = static_cast<VKPopup*>(button())->isOpen();
        return s;
    }

    // ButtonElement::doAction() accepts this name and clicks the chooser.
    QStringList actionNames() const override { return { QAccessibleActionInterface::showMenuAction() }; }
};

// The open list of a chooser. It names the chooser as its parent, so that walking up from the list
// arrives at the element that reports it as child 0.
class PopupListElement final : public QAccessibleWidget {
public:
    explicit PopupListElement(VKPopupList* list)
        : QAccessibleWidget(list, QAccessible::PopupMenu)
    {
    }

    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(&static_cast<VKPopupList*>(widget())->owner());
    }
};

// One choice in the open list, read as a menu item that is checked while it is the selected one.
class PopupRowElement final : public ButtonElement {
public:
    explicit PopupRowElement(VKPopupRow* row)
        : ButtonElement(row, QAccessible::MenuItem)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = ButtonElement::state();
        // Set whatever the button's own isCheckable() says. The action offered still follows
        // isCheckable(), as actionNames() is inherited.
        s.checkable = true;
        s.checked = static_cast<VKPopupRow*>(button())->isSelected();
        return s;
    }
};

// Read as its text; pressed, it opens its field, which Qt's own text field
// interface then reads and edits.
class EditableTextElement final : public QAccessibleWidget {
public:
    explicit EditableTextElement(VKEditableText* text)
        : QAccessibleWidget(text, QAccessible::EditableText)
    {
    }

    VKEditableText* editable() const { return static_cast<VKEditableText*>(widget()); }

    // Name and Value come from different calls: the name is shownText(), used only without an
    // accessible name, while the value is text() in any case.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return editable()->shownText();
        if (t == QAccessible::Value)
            return editable()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Both flags are set whether or not the field is open, so the text is announced as
        // editable before it is pressed.
        s.editable = true;
        s.multiLine = true;
        return s;
    }

    QStringList actionNames() const override { return { QAccessibleActionInterface::pressAction() }; }

    void doAction(const QString& name) override
    {
        // startEditing() is called directly and not through a click, so the enabled state has to
        // be checked here.
        if (name == QAccessibleActionInterface::pressAction() && widget()->isEnabled())
            editable()->startEditing();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Busy while it turns; its name says what is in progress.
class SpinnerElement final : public OneElement {
public:
    explicit SpinnerElement(VKSpinner* spinner)
        : OneElement(spinner, QAccessible::ProgressBar)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = OneElement::state();
        // Asked afresh on each query, so it ends as soon as isSpinning() turns false.
        s.busy = static_cast<VKSpinner*>(widget())->isSpinning();
        return s;
    }
};

// The hue ring read and set as a slider of its hue.
class HueRingElement final : public OneElement, public QAccessibleValueInterface {
public:
    explicit HueRingElement(QXHueRing* ring)
        : OneElement(ring, QAccessible::Slider)
    {
    }

    QXHueRing* ring() const { return static_cast<QXHueRing*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast comes before the conversion to void*. With several base classes the value part
        // lies at its own address, and a plain this would hand the client the wrong one. Other
        // types go to the base, which keeps the interfaces it offers.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return OneElement::interface_cast(type);
    }

    QVariant currentValue() const override { return ring()->hueDegrees(); }
    void setCurrentValue(const QVariant& value) override
    {
        bool isNumber = false;
        const double degrees = value.toDouble(&isNumber);
        if (isNumber && widget()->isEnabled())
            ring()->setHueDegrees(degrees);
    }
    QVariant maximumValue() const override { return QXHueRing::degreesPerTurn; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }
};

// One segment of a segmented control, which paints them all itself: a button,
// selected while it shows pressed.
class SegmentElement final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The index is the segment's position in the control and stays fixed for the element's life.
    SegmentElement(QXSegmentedBase* control, int index)
        : m_control(control)
        , m_index(index)
    {
    }

    // False once the control is destroyed, which tells a client to stop using the element.
    bool isValid() const override { return m_control; }
    // A segment is no QObject, so Qt cannot find its interface by object. SegmentedElement
    // therefore registers the segments itself and recognises them by pointer.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_control ? m_control->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_control); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    // The title belongs to the control and cannot be changed from here.
    void setText(QAccessible::Text, const QString&) override { }

    QString text(QAccessible::Text t) const override
    {
        return m_control && t == QAccessible::Name ? m_control->segment(m_index).title : QString();
    }

    QRect rect() const override
    {
        if (!m_control)
            return {};
        // segmentRect() is in the control's coordinates and may have fractions. Rounding outward
        // keeps the whole segment inside: from x 10.4 with width 10.2, it becomes 10 to 21, 11
        // wide. The corner is then moved to screen coordinates, which clients expect.
        const QRect area = m_control->segmentRect(m_index).toAlignedRect();
        return { m_control->mapToGlobal(area.topLeft()), area.size() };
    }

    QAccessible::State state() const override
    {
        // Starts from an empty state, as no widget stands behind a segment. Disabled and invisible
        // therefore have to be copied from the control.
        QAccessible::State s;
        if (!m_control)
            return s;
        s.selectable = true;
        s.selected = m_control->segment(m_index).pressed;
        s.disabled = !m_control->isEnabled();
        s.invisible = !m_control->isVisible();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The action interface is the only extra one; without this answer a client could read a
        // segment but not press it.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString& name) override
    {
        if (m_control && m_control->isEnabled() && name == pressAction())
            m_control->press(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Becomes null when the control is destroyed, hence the checks before it is used.
    QPointer<QXSegmentedBase> m_control;
    int m_index;
};

// The group around the segments. It makes one element per segment and answers for them as its
// children.
class SegmentedElement final : public QAccessibleWidget {
public:
    explicit SegmentedElement(QXSegmentedBase* control)
        : QAccessibleWidget(control, QAccessible::Grouping)
    {
        // Registering hands the element to Qt, which returns an id to find it by. The count is
        // read only here, so the control needs its segments before its interface is first
        // requested.
        for (int i = 0; i < control->segmentCount(); ++i)
            m_segments.push_back(QAccessible::registerAccessibleInterface(new SegmentElement(control, i)));
    }
    ~SegmentedElement() override
    {
        // Qt owns the registered elements and they have no object whose end would remove them, so
        // they are deleted here with the group.
        for (const QAccessible::Id id : m_segments)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(m_segments.size()); }
    QAccessibleInterface* child(int index) const override
    {
        // The range check comes before the conversion to size_t, where -1 would become a huge
        // index.
        return index >= 0 && index < childCount() ? QAccessible::accessibleInterface(m_segments[size_t(index)]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Compares interface pointers, because object() is null for every segment.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessible::accessibleInterface(m_segments[size_t(i)]) == child)
                return i;
        return -1;
    }

private:
    std::vector<QAccessible::Id> m_segments;
};

// Called by Qt when an object's interface is first needed. The class name is ignored: qobject_cast
// also recognises subclasses. The first match wins, so a type derived from another one tested here
// has to come before its base.
QAccessibleInterface* makeElement(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const QVariant role = widget->property(oneElementRole);
    // Tested before the types, so a widget marked by showAsOne() becomes one element even if it is
    // also one of those below.
    if (role.isValid())
        return new OneElement(widget, QAccessible::Role(role.toInt()));
    if (auto* label = qobject_cast<VKLabel*>(object))
        return new LabelElement(label);
    if (auto* button = qobject_cast<VKButton*>(object))
        return new PushButtonElement(button);
    // A check box needs no class of its own: the button's text and checked state already say
    // everything.
    if (auto* checkbox = qobject_cast<VKCheckbox*>(object))
        return new ButtonElement(checkbox, QAccessible::CheckBox);
    if (auto* cell = qobject_cast<VKLanguageCell*>(object))
        return new LanguageCellElement(cell);
    if (auto* hue = qobject_cast<QXHueButton*>(object))
        return new HueButtonElement(hue);
    if (auto* popup = qobject_cast<VKPopup*>(object))
        return new PopupElement(popup);
    if (auto* row = qobject_cast<VKPopupRow*>(object))
        return new PopupRowElement(row);
    if (auto* list = qobject_cast<VKPopupList*>(object))
        return new PopupListElement(list);
    if (auto* text = qobject_cast<VKEditableText*>(object))
        return new EditableTextElement(text);
    if (auto* spinner = qobject_cast<VKSpinner*>(object))
        return new SpinnerElement(spinner);
    if (auto* ring = qobject_cast<QXHueRing*>(object))
        return new HueRingElement(ring);
    if (auto* segmented = qobject_cast<QXSegmentedBase*>(object))
        return new SegmentedElement(segmented);
    // Null leaves the object to Qt's own interfaces.
    return nullptr;
}

}

namespace VKAccessible {

void install()
{
    // The initialiser of a local static runs on the first call only, so the factory is installed
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(makeElement);
        return true;
    }();
    (void)installed;
}

void nameChanged(QObject* widget)
{
    // Nobody is listening while accessibility is inactive, so no event is built.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// The flags in changed say which states flipped, not their new values; a client reads those from
// the element's state(). VKButton, for one, sets selected both when it turns on and when it turns
// off.
void stateChanged(QObject* widget, QAccessible::State changed)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void showAsOne(QWidget* widget, QAccessible::Role role)
{
    // Has to be set before the widget's interface is first requested, because makeElement() reads
    // it only then.
    widget->setProperty(oneElementRole, int(role));
}

}
