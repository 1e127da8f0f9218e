#pragma once

#include <QPlainTextEdit>
#include <QString>

class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

// A note's text editor, which takes no more than `maxLength` characters: typing, pasting,
// dropping or composing beyond it is kept out, and the note says so.
class NoteText final : public QPlainTextEdit {
    Q_OBJECT

public:
    // In UTF-16 units: some ten pages. Notes are short; at this length a note opens and takes a
    // key within a frame or two in ordinary text, and in a fraction of a second even as one
    // unbroken word, which Qt lays out far more slowly.
    static constexpr qsizetype maxLength = 20'000;

    // The first `length` units of `text`, never ending between the two halves of a character.
    [[nodiscard]] static QString leftPart(const QString& text, qsizetype length);
    // How much of `incoming` fits into a text of `length` units where `replaced` are replaced.
    [[nodiscard]] static qsizetype fits(qsizetype length, qsizetype replaced, qsizetype incoming);

    explicit NoteText(QWidget* parent);

signals:
    // Text was kept out because the note would have grown beyond `maxLength`.
    void refused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // How much of `incoming` units may replace the selection.
    qsizetype room(qsizetype incoming) const;
};
