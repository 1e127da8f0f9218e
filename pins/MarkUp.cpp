/*
 * Lets the user draw marks over a pin's picture and hands them to the owner when finished. A
 * transparent layer over the view turns pointer events into marks, while a separate toolbar window
 * picks tool, colour and width; shortcuts from either go through takeKey. A mark begins in
 * startMark, grows as the drawing in progress and enters the history through keep, which refreshes
 * the buttons and the layer. Marks are stored in picture pixels, so they keep their place when the
 * view is resized. The session ends once, through done with the marks or leave without them.
 */
#include "pins/MarkUp.h"

#include "lang/Localize.h"
#include "pins/PinImageView.h"
#include "pins/PinPicture.h"
#include "platform/AccessibleRole.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

using Marks::Mark;
using Marks::Tool;

namespace {

struct ToolButton {
    Tool tool;
    const char* symbol;
};
// The order here sets the buttons' order, the number in each tooltip and the digit key that picks
// the tool: arrow stands third, so it is 3.
constexpr ToolButton toolButtons[] = {
    {Tool::pen, "✎"},     {Tool::line, "╱"},        {Tool::arrow, "➚"}, {Tool::rectangle, "▭"},
    {Tool::ellipse, "◯"}, {Tool::highlighter, "▌"}, {Tool::text, "T"},  {Tool::step, "①"},
};

QString toolName(Tool tool) {
    switch (tool) {
    case Tool::pen:
        return L("Bút");
    case Tool::line:
        return L("Đường thẳng");
    case Tool::arrow:
        return L("Mũi tên");
    case Tool::rectangle:
        return L("Hình chữ nhật");
    case Tool::ellipse:
        return L("Hình elip");
    case Tool::highlighter:
        return L("Bút dạ quang");
    case Tool::text:
        return L("Chữ");
    case Tool::step:
        return L("Số thứ tự");
    }
    return {};
}

// The index is the position in MarkUp::colors(), so the cases must follow that list's order; the
// last colour is the default case.
QString colorName(int index) {
    switch (index) {
    case 0:
        return L("Màu đỏ");
    case 1:
        return L("Màu vàng");
    case 2:
        return L("Màu xanh lá");
    default:
        return L("Màu xanh dương");
    }
}

QString widthName(int index) {
    switch (index) {
    case 0:
        return L("Nét mảnh");
    case 1:
        return L("Nét vừa");
    default:
        return L("Nét đậm");
    }
}

// The layer over the picture: draws the marks scaled to the picture's place and takes the
// pointer to draw new ones.
class MarkLayer final : public QWidget {
public:
    MarkLayer(MarkUp& markUp, QWidget& parent) : QWidget(&parent), m_markUp(markUp) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::CrossCursor);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Marks hold picture pixels, so the painter is moved to the picture's corner and scaled.
        // With 4 picture pixels to a point the scale is 0.25, and a mark at x = 400 appears 100
        // points from the picture's left edge.
        const QRectF target = m_markUp.pictureTarget();
        const double scale = 1 / m_markUp.pixelsPerPoint();
        painter.translate(target.topLeft());
        painter.scale(scale, scale);
        for (const Mark& mark : m_markUp.history().marks())
            Marks::paint(painter, mark);
        if (m_markUp.drawing())
            Marks::paint(painter, *m_markUp.drawing());
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        // A text still being typed is finished first; openTextField would otherwise replace the
        // pointer to its field and the mark waiting for it.
        commitText();
        const QPointF at = m_markUp.toPicture(event->position());
        Mark mark = m_markUp.startMark(at);
        if (mark.tool == Tool::text) {
            openTextField(event->position().toPoint(), std::move(mark));
            return;
        }
        // A step needs only the press, so it skips the drawing state and the release finds nothing
        // to finish.
        if (mark.tool == Tool::step) {
            m_markUp.keep(std::move(mark));
            return;
        }
        // The end starts at the press point, because moving overwrites the last point and would
        // otherwise drag the start along.
        if (Marks::isTwoPoint(mark.tool))
            mark.points.push_back(at);
        m_markUp.setDrawing(std::move(mark));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        std::optional<Mark> mark = m_markUp.drawing();
        if (!mark)
            return;
        const QPointF at = m_markUp.toPicture(event->position());
        if (Marks::isTwoPoint(mark->tool))
            mark->points.back() = at;
        else
            mark->points.push_back(at);
        m_markUp.setDrawing(std::move(mark));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !m_markUp.drawing())
            return;
        mouseMoveEvent(event);
        Mark mark = *m_markUp.drawing();
        // Cleared so the mark is not painted both as the drawing and from the history.
        m_markUp.setDrawing(std::nullopt);
        m_markUp.keep(std::move(mark));
    }
    // Qt's default passes a double click on as another press, which would start a second mark.
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Tab && m_markUp.toolbar()) {
            // On to the toolbar, whose buttons take the keyboard in turn.
            m_markUp.toolbar()->activateWindow();
            if (QAbstractButton* first = m_markUp.toolbar()->findChild<QAbstractButton*>())
                first->setFocus(Qt::TabFocusReason);
        } else {
            m_markUp.takeKey(event);
        }
        // The pin's own keys wait until marking ends.
        event->accept();
    }

private:
    void openTextField(QPoint at, Mark mark) {
        auto* field = new QLineEdit(this);
        field->setAccessibleName(L("Chữ ghi lên ảnh"));
        field->move(at);
        // Reaches to the layer's right edge but is at least 80 wide: on a layer 600 wide, a click
        // at 500 gives 100 and one at 580 gives 80.
        field->resize(std::max(80, width() - at.x()), field->sizeHint().height());
        field->show();
        field->setFocus(Qt::OtherFocusReason);
        m_field = field;
        m_textMark = std::move(mark);
        field->installEventFilter(this);
    }
    // Reached from Enter and from the next press on the layer. Clearing m_field makes a second
    // call do nothing, and deleteLater is needed since Enter arrives while the field's own event
    // is being delivered.
    void commitText() {
        if (!m_field)
            return;
        Mark mark = std::move(m_textMark);
        mark.text = m_field->text();
        m_field->deleteLater();
        m_field = nullptr;
        setFocus(Qt::OtherFocusReason);
        m_markUp.keep(std::move(mark));
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_field || event->type() != QEvent::KeyPress)
            return false;
        const auto* press = static_cast<QKeyEvent*>(event);
        // Handled here, since a key the field leaves unused would go on to the layer, where Enter
        // ends the marking and Escape discards it.
        if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) {
            commitText();
            return true;
        }
        if (press->key() == Qt::Key_Escape) {
            m_field->deleteLater();
            m_field = nullptr;
            setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    }

    MarkUp& m_markUp;
    QLineEdit* m_field = nullptr;
    // The mark waiting for its text; meaningful only while m_field is set.
    Mark m_textMark;
};

} // namespace

const std::vector<QColor>& MarkUp::colors() {
    static const std::vector<QColor> list{QColor(230, 30, 40), QColor(255, 200, 0),
                                          QColor(20, 170, 60), QColor(30, 100, 230)};
    return list;
}

const std::vector<double>& MarkUp::widths() {
    static const std::vector<double> list{2, 4, 8};
    return list;
}

// The order of steps matters: buildToolbar ends in historyChanged, which repaints the layer, so
// the layer must exist by then, and applyLanguage comes before placeToolbar because the texts
// decide the toolbar's size.
MarkUp::MarkUp(PinPicture& picture, QWidget& view, QWidget& pin)
    : QObject(&pin), m_picture(picture), m_view(view), m_pin(pin), m_color(colors().front()),
      m_width(widths()[1]) {
    m_layer = new MarkLayer(*this, view);
    AccessibleRole::set(*m_layer, QAccessible::Canvas);
    m_layer->setGeometry(view.rect());
    m_layer->installEventFilter(this);
    view.installEventFilter(this);
    pin.installEventFilter(this);
    m_layer->show();
    m_layer->setFocus(Qt::OtherFocusReason);
    buildToolbar();
    applyLanguage();
    placeToolbar();
    m_toolbar->show();
}

MarkUp::~MarkUp() {
    // The layer is the view's child and would stay on it if the view lives on.
    delete m_layer;
}

void MarkUp::buildToolbar() {
    m_toolbar = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint |
                                                       Qt::WindowStaysOnTopHint);
    // Showing the toolbar leaves the keyboard with the layer.
    m_toolbar->setAttribute(Qt::WA_ShowWithoutActivating);
    AccessibleRole::set(*m_toolbar, QAccessible::ToolBar);
    m_toolbar->installEventFilter(this);
    auto* layout = new QHBoxLayout(m_toolbar.get());
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    const auto addButton = [this, layout](const QString& text) {
        auto* button = new QToolButton(m_toolbar.get());
        button->setText(text);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAutoRaise(true);
        // With the focus on a button, its keys still pass through this object's filter, so
        // shortcuts work there too.
        button->installEventFilter(this);
        layout->addWidget(button);
        return button;
    };
    m_tools = new QButtonGroup(m_toolbar.get());
    for (const ToolButton& entry : toolButtons) {
        QToolButton* button = addButton(QString::fromUtf8(entry.symbol));
        button->setCheckable(true);
        button->setChecked(entry.tool == m_tool);
        m_tools->addButton(button, static_cast<int>(entry.tool));
        connect(button, &QToolButton::clicked, this, [this, tool = entry.tool] { setTool(tool); });
    }
    layout->addSpacing(6);
    auto* colorGroup = new QButtonGroup(m_toolbar.get());
    for (std::size_t index = 0; index < colors().size(); ++index) {
        const QColor color = colors()[index];
        QToolButton* button = addButton(QStringLiteral("●"));
        button->setCheckable(true);
        button->setChecked(color == m_color);
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(color.name()));
        colorGroup->addButton(button, static_cast<int>(index));
        m_colorButtons.push_back(button);
        connect(button, &QToolButton::clicked, this, [this, color] { m_color = color; });
    }
    layout->addSpacing(6);
    auto* widthGroup = new QButtonGroup(m_toolbar.get());
    const QString widthSymbols[] = {QStringLiteral("·"), QStringLiteral("•"), QStringLiteral("●")};
    for (std::size_t index = 0; index < widths().size(); ++index) {
        const double width = widths()[index];
        QToolButton* button = addButton(widthSymbols[index]);
        button->setCheckable(true);
        button->setChecked(width == m_width);
        widthGroup->addButton(button, static_cast<int>(index));
        m_widthButtons.push_back(button);
        connect(button, &QToolButton::clicked, this, [this, width] { m_width = width; });
    }
    layout->addSpacing(6);
    m_undoButton = addButton(QStringLiteral("↶"));
    connect(m_undoButton, &QToolButton::clicked, this, &MarkUp::undo);
    m_redoButton = addButton(QStringLiteral("↷"));
    connect(m_redoButton, &QToolButton::clicked, this, &MarkUp::redo);
    layout->addSpacing(6);
    QToolButton* doneButton = addButton(QString());
    doneButton->setObjectName(QStringLiteral("done"));
    connect(doneButton, &QToolButton::clicked, this, &MarkUp::done);
    QToolButton* leaveButton = addButton(QStringLiteral("✕"));
    leaveButton->setObjectName(QStringLiteral("leave"));
    connect(leaveButton, &QToolButton::clicked, this, &MarkUp::leave);
    historyChanged();
}

void MarkUp::applyLanguage() {
    m_toolbar->setWindowTitle(L("Vẽ lên ảnh"));
    m_toolbar->setAccessibleName(L("Vẽ lên ảnh"));
    m_layer->setAccessibleName(L("Vùng vẽ trên ảnh"));
    for (const ToolButton& entry : toolButtons) {
        QAbstractButton* button = m_tools->button(static_cast<int>(entry.tool));
        const QString name = toolName(entry.tool);
        button->setAccessibleName(name);
        button->setToolTip(QStringLiteral("%1 (%2)").arg(name).arg(
            static_cast<int>(&entry - std::begin(toolButtons)) + 1));
    }
    for (std::size_t index = 0; index < m_colorButtons.size(); ++index) {
        m_colorButtons[index]->setAccessibleName(colorName(static_cast<int>(index)));
        m_colorButtons[index]->setToolTip(colorName(static_cast<int>(index)));
    }
    for (std::size_t index = 0; index < m_widthButtons.size(); ++index) {
        m_widthButtons[index]->setAccessibleName(widthName(static_cast<int>(index)));
        m_widthButtons[index]->setToolTip(widthName(static_cast<int>(index)));
    }
    m_undoButton->setAccessibleName(L("Hoàn tác"));
    m_undoButton->setToolTip(L("Hoàn tác") + QStringLiteral(" (Ctrl+Z)"));
    m_redoButton->setAccessibleName(L("Làm lại"));
    m_redoButton->setToolTip(L("Làm lại") + QStringLiteral(" (Ctrl+Shift+Z)"));
    auto* doneButton = m_toolbar->findChild<QToolButton*>(QStringLiteral("done"));
    doneButton->setText(L("Xong"));
    doneButton->setAccessibleName(L("Xong"));
    doneButton->setToolTip(L("Xong") + QStringLiteral(" (Enter)"));
    auto* leaveButton = m_toolbar->findChild<QToolButton*>(QStringLiteral("leave"));
    leaveButton->setAccessibleName(L("Bỏ nét vẽ"));
    leaveButton->setToolTip(L("Bỏ nét vẽ") + QStringLiteral(" (Esc)"));
}

void MarkUp::placeToolbar() {
    m_toolbar->adjustSize();
    const QRect pin = m_pin.frameGeometry();
    const QScreen* screen = m_pin.screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // With the pin's bottom at 1000 the toolbar starts at 1004; if it is 40 high and the screen's
    // area ends at 1030, 1044 is too low and it goes above the pin.
    QPoint at(pin.left(), pin.bottom() + 4);
    if (!area.isEmpty()) {
        // Below the pin, or above it where there is no room below.
        if (at.y() + m_toolbar->height() > area.bottom())
            at.setY(pin.top() - m_toolbar->height() - 4);
        // std::clamp needs its upper bound not below the lower one, so a toolbar wider than the
        // screen is held at the left edge.
        at.setX(std::clamp(at.x(), area.left(),
                           std::max(area.left(), area.right() - m_toolbar->width())));
        at.setY(std::clamp(at.y(), area.top(),
                           std::max(area.top(), area.bottom() - m_toolbar->height())));
    }
    m_toolbar->move(at);
}

void MarkUp::setTool(Tool tool) {
    m_tool = tool;
    // Also reached by a digit key, where no click has checked the button. setChecked does not emit
    // clicked, so this does not call setTool again.
    if (QAbstractButton* button = m_tools->button(static_cast<int>(tool)))
        button->setChecked(true);
}

void MarkUp::undo() {
    if (m_history.undo())
        historyChanged();
}

void MarkUp::redo() {
    if (m_history.redo())
        historyChanged();
}

void MarkUp::historyChanged() {
    m_undoButton->setEnabled(m_history.canUndo());
    m_redoButton->setEnabled(m_history.canRedo());
    m_layer->update();
}

void MarkUp::done() {
    // Whichever of done and leave comes first wins; later calls of either return here.
    if (std::exchange(m_finished, true))
        return;
    // Enter may come while the mouse button is still down, so the unfinished stroke is kept before
    // the marks are handed over.
    if (m_drawing)
        keep(*std::exchange(m_drawing, std::nullopt));
    m_toolbar->hide();
    if (onDone)
        onDone(m_history.marks());
}

void MarkUp::leave() {
    if (std::exchange(m_finished, true))
        return;
    m_toolbar->hide();
    if (onLeave)
        onLeave();
}

QRectF MarkUp::pictureTarget() const {
    // Worked out anew on each call, so it follows the view's size and pixel ratio; drawing and
    // pointer mapping both rest on it.
    return PinImageView::placement(QSizeF(m_view.size()), m_picture.size(), m_picture.pixels(),
                                   m_view.devicePixelRatioF())
        .target;
}

double MarkUp::pixelsPerPoint() const {
    const QRectF target = pictureTarget();
    // A picture 2000 pixels wide shown 500 points wide gives 4. Without a width the answer is 1,
    // which avoids a division by zero.
    return target.width() > 0 ? m_picture.pixels().width() / target.width() : 1;
}

QPointF MarkUp::toPicture(QPointF at) const {
    return (at - pictureTarget().topLeft()) * pixelsPerPoint();
}

Mark MarkUp::startMark(QPointF at) const {
    Mark mark;
    mark.tool = m_tool;
    mark.color = m_color;
    // Widths are chosen in points on screen and stored in picture pixels: 4 at 4 pixels to a point
    // gives 16, and the highlighter's is 64.
    mark.width = m_width * pixelsPerPoint();
    if (m_tool == Tool::highlighter) {
        mark.color.setAlphaF(0.4f);
        mark.width *= 4;
    }
    mark.points.push_back(at);
    if (m_tool == Tool::step)
        mark.number = Marks::nextStep(m_history.marks());
    return mark;
}

void MarkUp::setDrawing(std::optional<Mark> mark) {
    m_drawing = std::move(mark);
    m_layer->update();
}

void MarkUp::keep(Mark mark) {
    // An incomplete mark is dropped without a sign, and the buttons and layer stay as they are.
    if (m_history.add(std::move(mark)))
        historyChanged();
}

// Returns whether the key was one of the shortcuts, which lets the event filter pass other keys
// on, such as Space to a focused button.
bool MarkUp::takeKey(QKeyEvent* event) {
    const int key = event->key();
    // Enter on the keypad carries this modifier and would fail the comparisons with NoModifier.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        leave();
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        done();
    } else if (key == Qt::Key_Z && modifiers == Qt::ControlModifier) {
        undo();
    } else if ((key == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) ||
               (key == Qt::Key_Y && modifiers == Qt::ControlModifier)) {
        redo();
    } else if (key >= Qt::Key_1 && key < Qt::Key_1 + static_cast<int>(std::size(toolButtons)) &&
               modifiers == Qt::NoModifier) {
        // Key_3 minus Key_1 is 2, which is the arrow; with eight tools, 9 is not taken.
        setTool(toolButtons[key - Qt::Key_1].tool);
    } else {
        return false;
    }
    return true;
}

bool MarkUp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_view && event->type() == QEvent::Resize) {
        m_layer->setGeometry(m_view.rect());
    } else if (watched == &m_pin &&
               (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeToolbar();
    } else if (watched != m_layer && event->type() == QEvent::KeyPress &&
               (watched == m_toolbar.get() ||
                m_toolbar->isAncestorOf(qobject_cast<QWidget*>(watched)))) {
        // Only keys from the toolbar and its buttons come here; the layer's go through its own
        // keyPressEvent, so they are not handled twice.
        return takeKey(static_cast<QKeyEvent*>(event));
    } else if (event->type() == QEvent::LanguageChange) {
        applyLanguage();
    }
    // False lets the watched object handle the event as well.
    return false;
}
