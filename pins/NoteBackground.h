#pragma once

#include "pins/NoteText.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

// A note's content: its text on the note's colour, inside a backdrop whose strips above and
// below the text move the pin when pressed.
class QLabel;

class NoteBackground final : public QWidget {
    Q_OBJECT

public:
    // The note's text in the size the desktop gives its text, a little larger: 15 pixels where
    // the desktop's text is the usual 10 points at 96 dots an inch.
    [[nodiscard]] static QFont textFont(const QFont& general);

    NoteBackground(const QColor& color, const QString& text, QWidget* parent);

    NoteText* text() const { return m_text; }
    // The text shown is only part of the note: it cannot be edited, and `notice`, above it,
    // says why.
    void showInPart(const QString& notice);
    // What showInPart() said; nothing while the whole note is shown.
    QString notice() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The desktop's text size changed: the note's follows.
    void changeEvent(QEvent* event) override;

private:
    QColor m_color;
    QPointer<NoteText> m_text;
    QPointer<QLabel> m_notice;
};
