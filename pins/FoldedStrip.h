#pragma once

#include "pins/PinSurface.h"

#include <QColor>
#include <QPixmap>
#include <QString>

// What a folded pin shows: a thumbnail of its picture, or a note's first line on the note's
// colour. Double-clicking it unfolds the pin; the pin's pointer and keys work on it as on the pin.
class FoldedStrip final : public PinSurface {
    Q_OBJECT

public:
    explicit FoldedStrip(QWidget* parent);

    void showThumbnail(const QPixmap& picture);
    void showLine(const QString& line, const QColor& background);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_thumbnail;
    QString m_line;
    QColor m_background;
};
