#pragma once

#include "pins/MarkHistory.h"
#include "pins/Marks.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PinPicture;
class QAbstractButton;
class QButtonGroup;
class QKeyEvent;
class QWidget;

// Marking up an image pin: a layer over the picture takes the pointer and draws the marks, in
// the picture's own pixels; a small toolbar by the pin picks the tool, the colour and the width.
// Enter or Done hands the marks over, Esc leaves without them; Ctrl+Z and Ctrl+Shift+Z undo and
// redo. Both the layer and the toolbar take these keys, and 1 to 8 pick the tools.
class MarkUp final : public QObject {
    Q_OBJECT

public:
    static const std::vector<QColor>& colors();
    static const std::vector<double>& widths();

    // Over `view`, the pin's picture view showing `picture`, inside the pin `pin`.
    MarkUp(PinPicture& picture, QWidget& view, QWidget& pin);
    ~MarkUp() override;

    // Done, with the marks drawn; Esc leaves with none.
    std::function<void(std::vector<Marks::Mark>)> onDone;
    std::function<void()> onLeave;

    const MarkHistory& history() const { return m_history; }
    QWidget* toolbar() const { return m_toolbar.get(); }
    QWidget* layer() const { return m_layer; }
    Marks::Tool tool() const { return m_tool; }

    void setTool(Marks::Tool tool);
    void undo();
    void redo();
    void done();
    void leave();
    // Puts the toolbar by the pin again, after the pin moved.
    void placeToolbar();

    // The layer's point `at` in the picture's pixels, and how many pixels a point is there.
    QPointF toPicture(QPointF at) const;
    double pixelsPerPoint() const;
    // A mark being drawn, shown until it is kept or dropped.
    void setDrawing(std::optional<Marks::Mark> mark);
    const std::optional<Marks::Mark>& drawing() const { return m_drawing; }
    // Keeps a finished mark in the history.
    void keep(Marks::Mark mark);
    // A new mark of the current tool, colour and width starting at `at` (picture pixels).
    Marks::Mark startMark(QPointF at) const;
    // The picture's place in the layer, in points.
    QRectF pictureTarget() const;
    // The keys of marking; true when `event` was one of them.
    bool takeKey(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void applyLanguage();
    void historyChanged();

    PinPicture& m_picture;
    QWidget& m_view;
    QWidget& m_pin;
    QPointer<QWidget> m_layer;
    std::unique_ptr<QWidget> m_toolbar;
    MarkHistory m_history;
    std::optional<Marks::Mark> m_drawing;
    Marks::Tool m_tool = Marks::Tool::pen;
    QColor m_color;
    double m_width = 0;
    QButtonGroup* m_tools = nullptr;
    std::vector<QAbstractButton*> m_colorButtons;
    std::vector<QAbstractButton*> m_widthButtons;
    QPointer<QAbstractButton> m_undoButton;
    QPointer<QAbstractButton> m_redoButton;
    bool m_finished = false;
};
