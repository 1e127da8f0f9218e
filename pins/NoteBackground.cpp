#include "pins/NoteBackground.h"

#include "pins/CursorBlinkTimeout.h"

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Insets of a note's text: 10 points at the sides, 26 at top and bottom. The outer part is
// background (the top part is the strip that moves the pin), the inner part the text margin.
constexpr int documentMargin = 6;
constexpr QMargins margins{10 - documentMargin, 26 - documentMargin, 10 - documentMargin,
                           26 - documentMargin};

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
    QFont font = QApplication::font();
    font.setPixelSize(15);
    edit->setFont(font);
    edit->document()->setDocumentMargin(documentMargin);
    edit->setPlainText(text);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    // A focused note left alone stops blinking, so it costs no wakeups.
    new CursorBlinkTimeout(edit);
    inner->addWidget(edit);
    m_text = edit;
}

void NoteBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), m_color);
}

void NoteBackground::showInPart(const QString& notice) {
    m_text->setReadOnly(true);
    m_text->setAccessibleDescription(notice);
    if (!m_notice) {
        m_notice = new QLabel(this);
        m_notice->setWordWrap(true);
        m_notice->setContentsMargins(documentMargin, 0, documentMargin, documentMargin);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_notice);
    }
    m_notice->setText(notice);
}

QString NoteBackground::notice() const {
    return m_notice ? m_notice->text() : QString();
}
