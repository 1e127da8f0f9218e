/*
 * GoogleTest calls these overloads to print a value when an assertion fails. It finds them by
 * argument-dependent lookup, so they stay in the global namespace beside the Qt types they take,
 * and a test has to include them before the assertion that prints such a value.
 */
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for Qt values.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

inline void PrintTo(const QPointF& point, std::ostream* out) {
    *out << '(' << point.x() << ", " << point.y() << ')';
}

inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << '[' << rect.x() << ", " << rect.y() << ' ' << rect.width() << " x " << rect.height()
         << ']';
}

inline void PrintTo(const QRectF& rect, std::ostream* out) {
    *out << '[' << rect.x() << ", " << rect.y() << ' ' << rect.width() << " x " << rect.height()
         << ']';
}

inline void PrintTo(const QFlags<Qt::Edge>& edges, std::ostream* out) {
    const char* names[] = {"top", "left", "right", "bottom"};
    const Qt::Edge flags[] = {Qt::TopEdge, Qt::LeftEdge, Qt::RightEdge, Qt::BottomEdge};
    *out << '{';
    // Both arrays pair up by index: top and left set gives { top left }, none set gives { }.
    for (int i = 0; i < 4; ++i) {
        if (edges & flags[i])
            *out << ' ' << names[i];
    }
    *out << " }";
}
