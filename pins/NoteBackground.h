#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

// A note's content: its text on the note's colour, inside a backdrop whose strips above and
// below the text move the pin when pressed.
class NoteBackground final : public QWidget {
    Q_OBJECT

public:
    NoteBackground(const QColor& color, const QString& text, QWidget* parent);

    QPlainTextEdit* text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QPointer<QPlainTextEdit> m_text;
};
