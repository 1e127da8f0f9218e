/*
 * Paints a folded pin as a scaled picture or as one line of text on a colour. Each show method
 * clears the other's content, since painting prefers a thumbnail whenever one is set.
 */
#include "pins/FoldedStrip.h"

#include <QPainter>

FoldedStrip::FoldedStrip(QWidget* parent) : PinSurface(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void FoldedStrip::showThumbnail(const QPixmap& picture) {
    m_thumbnail = picture;
    m_line.clear();
    update();
}

void FoldedStrip::showLine(const QString& line, const QColor& background) {
    m_thumbnail = QPixmap();
    m_line = line;
    m_background = background;
    update();
}

void FoldedStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_thumbnail.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), m_thumbnail);
    } else {
        painter.fillRect(rect(), m_background);
        painter.setPen(Qt::black);
        // Eight pixels stay free on both sides: a strip 200 wide elides its line at 184.
        const QRect text = rect().adjusted(8, 0, -8, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(m_line, Qt::ElideRight, text.width()));
    }
}
