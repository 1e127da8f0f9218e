#pragma once

#include <QToolButton>

// The round ✕ in a pin's top-right corner, shown under the pointer: dark and translucent, red
// under the pointer. Painted by itself rather than through a style sheet, which each pin would
// parse again as it opens.
class PinCloseButton final : public QToolButton {
    Q_OBJECT

public:
    explicit PinCloseButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
