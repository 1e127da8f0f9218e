#pragma once

#include <QAccessible>

class QWidget;

// What a screen reader is told about a widget beyond what Qt says of it by itself. Qt describes
// a top-level QWidget as a plain container, which AT-SPI calls a "filler": a window says here
// what it is. A label given the AlertMessage role is read out when its name changes.
namespace AccessibleRole {

// Gives `widget` `role` for assistive technology; set before anything asks for its interface,
// which Qt keeps once made. A label keeps its text as its name unless it is given one.
void set(QWidget& widget, QAccessible::Role role);

// Tells assistive technology that `widget` wants the user's attention now: a window that opened
// without taking the keyboard, or a refusal shown beside a field.
void alert(QWidget& widget);

} // namespace AccessibleRole
