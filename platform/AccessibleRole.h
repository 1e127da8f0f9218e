#pragma once

#include <QAccessible>

class QWidget;

// What a screen reader is told about a widget beyond what Qt says of it by itself. Qt describes
// a top-level QWidget as a plain container, which AT-SPI calls a "filler": a window says here
// what it is.
namespace AccessibleRole {

// Gives `widget` `role` for assistive technology; set before anything asks for its interface,
// which Qt keeps once made. A label keeps its text as its name unless it is given one.
void set(QWidget& widget, QAccessible::Role role);

// Has a screen reader say `text` now without moving the keyboard: a window that opened without
// taking it, or a refusal shown beside a field. Over AT-SPI Qt passes on no alert event, so a
// notification appears inside `host` (shown, not painted) and goes again after a while.
void announce(QWidget& host, const QString& text);

} // namespace AccessibleRole
