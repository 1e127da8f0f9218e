#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

// What a folded pin shows: a thumbnail of its picture, or a note's first line on the note's
// colour. Double-clicking it unfolds the pin; the pin's pointer and keys work on it as on the pin.
class FoldedStrip final : public QWidget {
    Q_OBJECT

public:
    explicit FoldedStrip(QWidget* parent);

    void showThumbnail(const QPixmap& picture);
    void showLine(const QString& line, const QColor& background);

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPixmap m_thumbnail;
    QString m_line;
    QColor m_background;
};
