#pragma once

#include <QRectF>
#include <QString>

#include <optional>

enum class Kind { image, note };

QString kindRawValue(Kind kind);
std::optional<Kind> kindFromRawValue(QStringView raw);

// One pin's persisted state. `frame` is in screen points with the origin at the lower-left of
// the primary screen and y growing upward.
struct PinRecord {
    QString id;
    Kind kind = Kind::note;
    QRectF frame;
    double alpha = 1.0;
    std::optional<QString> text;

    friend bool operator==(const PinRecord& a, const PinRecord& b) {
        return a.id == b.id && a.kind == b.kind && a.frame.x() == b.frame.x() &&
               a.frame.y() == b.frame.y() && a.frame.width() == b.frame.width() &&
               a.frame.height() == b.frame.height() && a.alpha == b.alpha && a.text == b.text;
    }
};
