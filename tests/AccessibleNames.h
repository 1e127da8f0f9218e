/*
 * Asks Qt's accessibility layer for a widget's name and role, answering with a placeholder text or
 * NoRole when it gives no interface.
 */
#pragma once

#include <QAccessible>
#include <QWidget>

// What a screen reader reads of a widget.
inline QString accessibleName(QWidget* widget) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget);
    return read ? read->text(QAccessible::Name) : QStringLiteral("<none>");
}
inline QAccessible::Role accessibleRole(QWidget* widget) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget);
    return read ? read->role() : QAccessible::NoRole;
}
