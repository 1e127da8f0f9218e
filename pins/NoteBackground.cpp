/*
 * Builds a note's content: a coloured backdrop with the text editor laid out inside it. The
 * constructor sets up the editor's colours, font and margins, and changeEvent() derives the font
 * again when the widget's own font changes. showInPart() later turns the editor read-only and puts
 * a notice above it. The editor's palette and paintEvent() use the same colour, so the two look
 * like one surface.
 */
#include "pins/NoteBackground.h"

#include "pins/CursorBlinkTimeout.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Insets of a note's text: 10 points at the sides, 26 at top and bottom. The outer part is
// background (the top part is the strip that moves the pin), the inner part the text margin.
constexpr int documentMargin = 6;
// Comes to 4 at the sides and 20 at top and bottom; the document margin of 6 makes up the rest.
constexpr QMargins margins{10 - documentMargin, 26 - documentMargin, 10 - documentMargin,
                           26 - documentMargin};
constexpr double textScale = 1.125;

} // namespace

NoteBackground::NoteBackground(const QColor& color, const QString& text, QWidget* parent)
    : QWidget(parent), m_color(color) {
    auto* inner = new QVBoxLayout(this);
    inner->setContentsMargins(margins);
    auto* edit = new NoteText(this);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Text, QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    edit->setPalette(palette);
    // An explicitly set font no longer follows the parent's size, so changeEvent() has to set it
    // anew.
    edit->setFont(textFont(this->font()));
    edit->document()->setDocumentMargin(documentMargin);
    edit->setPlainText(text);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    // A focused note left alone stops blinking, so it costs no wakeups.
    new CursorBlinkTimeout(edit);
    inner->addWidget(edit);
    m_text = edit;
}

// A QFont has its size in points or in pixels, and the unused one reads -1. The unit in use is
// scaled: 10 points become 11.25, 16 pixels become 18.
QFont NoteBackground::textFont(const QFont& general) {
    QFont font = general;
    if (general.pointSizeF() > 0)
        font.setPointSizeF(general.pointSizeF() * textScale);
    else if (general.pixelSize() > 0)
        font.setPixelSize(static_cast<int>(std::lround(general.pixelSize() * textScale)));
    return font;
}

void NoteBackground::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_text)
        m_text->setFont(textFont(font()));
}

void NoteBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), m_color);
}

// May be called again: the label is made once, and later calls replace its text. Nothing here
// makes the editor writable again.
void NoteBackground::showInPart(const QString& notice) {
    m_text->setReadOnly(true);
    m_text->setAccessibleDescription(notice);
    if (!m_notice) {
        m_notice = new QLabel(this);
        m_notice->setWordWrap(true);
        // The side margins line the notice up with the text below, which has the same document
        // margin.
        m_notice->setContentsMargins(documentMargin, 0, documentMargin, documentMargin);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_notice);
    }
    m_notice->setText(notice);
}

QString NoteBackground::notice() const {
    return m_notice ? m_notice->text() : QString();
}
