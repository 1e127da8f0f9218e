/*
 * Keeps the note's text within its limit by checking input before QPlainTextEdit gets it. Keys,
 * input methods and pasted or dropped text each have an override that asks room() how much fits.
 * Input that fits goes on to the base class; a key that doesn't is dropped, while longer text is
 * cut by leftPart(). Both cases emit refused().
 */
#include "pins/NoteText.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

#include <algorithm>

QString NoteText::leftPart(const QString& text, qsizetype length) {
    if (length >= text.size())
        return text;
    // Cutting between surrogates would leave half a character, so the cut moves back by one: a
    // letter and an emoji cut at 2 keep the letter. The return above ensures that at(length)
    // exists.
    if (length > 0 && text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
        --length;
    return text.left(std::max<qsizetype>(0, length));
}

// With 19,990 units, 5 of them selected and 30 coming in, 15 fit. A text already over the limit
// gives 0, not a negative count.
qsizetype NoteText::fits(qsizetype length, qsizetype replaced, qsizetype incoming) {
    return std::clamp<qsizetype>(maxLength - (length - replaced), 0, incoming);
}

NoteText::NoteText(QWidget* parent) : QPlainTextEdit(parent) {}

qsizetype NoteText::room(qsizetype incoming) const {
    const QTextCursor cursor = textCursor();
    // The document counts one more character than its plain text: the last paragraph's end.
    return fits(document()->characterCount() - 1, cursor.selectionEnd() - cursor.selectionStart(),
                incoming);
}

void NoteText::keyPressEvent(QKeyEvent* event) {
    // Return is tested by key because its text is a control character, not a printable one.
    // Deleting and cursor keys don't count as inserting and pass through even when the note is
    // full.
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString typed = event->text();
    const bool inserts =
        !isReadOnly() &&
        (newLine || (!typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == u'\t')));
    const qsizetype incoming = newLine ? 1 : typed.size();
    if (inserts && room(incoming) < incoming) {
        event->accept();
        emit refused();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NoteText::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    // A read-only editor adds nothing, so its events go to the base class without a refusal.
    const qsizetype fitting = isReadOnly() ? commit.size() : room(commit.size());
    if (fitting >= commit.size()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent kept(event->preeditString(), event->attributes());
    kept.setCommitString(leftPart(commit, fitting), event->replacementStart(),
                         event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&kept);
    emit refused();
}

void NoteText::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = source->text();
    const qsizetype fitting = room(text.size());
    if (fitting >= text.size()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QTextCursor cursor = textCursor();
    // Inserting through the cursor replaces the selection, which room() already counted as free.
    cursor.insertText(leftPart(text, fitting));
    setTextCursor(cursor);
    emit refused();
}
