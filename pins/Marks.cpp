/*
 * Turns marks into pixels. paint() sets up a painter from a mark's colour, width, points and text
 * and draws the shape of its tool, asking the helpers for arrow heads, boxes and step discs.
 * marked() runs paint() over a list in order, on a copy of the picture, so later marks lie over
 * earlier ones. Nothing is kept between calls.
 */
#include "pins/Marks.h"

#include <QFont>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Marks {

namespace {

constexpr double barbAngle = std::numbers::pi / 6;

// The highlighter's flat cap stops a stroke at its end points, where a round cap would reach half
// a width further.
QPen strokeOf(const Mark& mark) {
    QPen pen(mark.color, mark.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (mark.tool == Tool::highlighter)
        pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

bool isTwoPoint(Tool tool) {
    return tool == Tool::line || tool == Tool::arrow || tool == Tool::rectangle ||
           tool == Tool::ellipse;
}

QRectF box(QPointF from, QPointF to) {
    return QRectF(from, to).normalized();
}

std::array<QPointF, 3> arrowHead(QPointF from, QPointF to, double width) {
    const QLineF shaft(to, from);
    // Four widths, at least 12 pixels, cut to the shaft: width 2 gives 12 and width 5 gives 20,
    // but 10 on a shaft 10 long.
    const double length = std::min(std::max(12.0, width * 4), shaft.length());
    // The direction from the tip back to the start. From (0,0) to (100,0) at width 2 it is pi, and
    // the barbs end near (89.6,-6) and (89.6,6).
    const double back = std::atan2(from.y() - to.y(), from.x() - to.x());
    const auto barb = [&](double turn) {
        return to + QPointF(std::cos(back + turn), std::sin(back + turn)) * length;
    };
    return {to, barb(barbAngle), barb(-barbAngle)};
}

// Gaps are not refilled: markers 1 and 3 give 4.
int nextStep(const std::vector<Mark>& marks) {
    int highest = 0;
    for (const Mark& mark : marks) {
        if (mark.tool == Tool::step)
            highest = std::max(highest, mark.number);
    }
    return highest + 1;
}

double stepRadius(double width) {
    return 9 + width * 2.5;
}

bool isComplete(const Mark& mark) {
    switch (mark.tool) {
    case Tool::pen:
    case Tool::highlighter:
        return !mark.points.empty();
    case Tool::line:
    case Tool::arrow:
    case Tool::rectangle:
    case Tool::ellipse:
        // A click without a drag leaves both ends equal and is turned down.
        return mark.points.size() == 2 && mark.points[0] != mark.points[1];
    case Tool::text:
        return mark.points.size() == 1 && !mark.text.trimmed().isEmpty();
    case Tool::step:
        return mark.points.size() == 1 && mark.number > 0;
    }
    return false;
}

void paint(QPainter& painter, const Mark& mark) {
    if (mark.points.empty())
        return;
    // Saved and restored so that one mark's pen, brush and font don't carry over to the next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(strokeOf(mark));
    painter.setBrush(Qt::NoBrush);
    const QPointF first = mark.points.front();
    const QPointF last = mark.points.back();
    switch (mark.tool) {
    case Tool::pen:
    case Tool::highlighter:
        // A polyline needs two points, so a press without movement is drawn as a dot.
        if (mark.points.size() == 1)
            painter.drawPoint(first);
        else
            painter.drawPolyline(mark.points.data(), static_cast<int>(mark.points.size()));
        break;
    case Tool::line:
        painter.drawLine(first, last);
        break;
    case Tool::arrow: {
        const std::array<QPointF, 3> head = arrowHead(first, last, mark.width);
        painter.drawLine(first, last);
        painter.setBrush(mark.color);
        painter.drawPolygon(head.data(), 3);
        break;
    }
    case Tool::rectangle:
        painter.drawRect(box(first, last));
        break;
    case Tool::ellipse:
        painter.drawEllipse(box(first, last));
        break;
    case Tool::text: {
        QFont font = painter.font();
        font.setPixelSize(static_cast<int>(std::lround(12 + mark.width * 3)));
        font.setBold(true);
        painter.setFont(font);
        // The point is the text's top left corner; the huge box keeps long lines from wrapping.
        painter.drawText(QRectF(first, QSizeF(1e6, 1e6)), Qt::AlignLeft | Qt::AlignTop, mark.text);
        break;
    }
    case Tool::step: {
        const double radius = stepRadius(mark.width);
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark.color);
        painter.drawEllipse(first, radius, radius);
        QFont font = painter.font();
        font.setPixelSize(static_cast<int>(std::lround(radius * 1.1)));
        font.setBold(true);
        painter.setFont(font);
        // Keeps the number readable on its disc: pure red, at lightness 0.5, gets white digits.
        painter.setPen(mark.color.lightnessF() > 0.6 ? Qt::black : Qt::white);
        painter.drawText(QRectF(first - QPointF(radius, radius), QSizeF(radius * 2, radius * 2)),
                         Qt::AlignCenter, QString::number(mark.number));
        break;
    }
    }
    painter.restore();
}

QImage marked(const QImage& picture, const std::vector<Mark>& marks) {
    // QPainter cannot draw on indexed formats, hence the conversion. The caller's image stays as
    // it was.
    QImage result = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Drawn in the picture's own pixels, whatever its density.
    result.setDevicePixelRatio(1);
    {
        // The inner block ends the painter before the image is changed further and returned.
        QPainter painter(&result);
        for (const Mark& mark : marks)
            paint(painter, mark);
    }
    result.setDevicePixelRatio(picture.devicePixelRatio());
    return result;
}

} // namespace Marks
