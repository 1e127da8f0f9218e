#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <array>
#include <vector>

class QPainter;

// Marks drawn on a pin's picture, in the picture's own pixels, and how they look.
namespace Marks {

enum class Tool { pen, line, arrow, rectangle, ellipse, highlighter, text, step };

struct Mark {
    Tool tool = Tool::pen;
    QColor color;
    // The stroke's width in the picture's pixels.
    double width = 1;
    // A pen or highlighter's path; the two ends of a line, arrow or box; the place of a text or
    // step marker.
    std::vector<QPointF> points;
    QString text;
    // A step marker's number.
    int number = 0;
    friend bool operator==(const Mark&, const Mark&) = default;
};

// Tools that take a press and a drag to their other end.
bool isTwoPoint(Tool tool);
// The box a drag from `from` to `to` spans, whichever way it went.
QRectF box(QPointF from, QPointF to);
// The head of an arrow from `from` to `to` drawn `width` wide: its tip and the ends of its two
// barbs, 30° off the shaft and long enough to show on a thick line; never longer than the shaft.
std::array<QPointF, 3> arrowHead(QPointF from, QPointF to, double width);
// The number the next step marker takes: one past the highest of `marks`, 1 for the first.
int nextStep(const std::vector<Mark>& marks);
// The radius of a step marker drawn `width` wide.
double stepRadius(double width);
// A mark with fewer points than its tool needs, or empty text, draws nothing and is not kept.
bool isComplete(const Mark& mark);

void paint(QPainter& painter, const Mark& mark);
// `picture` with `marks` drawn into it, pixel for pixel elsewhere.
QImage marked(const QImage& picture, const std::vector<Mark>& marks);

} // namespace Marks
