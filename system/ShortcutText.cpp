/*
 * Converts key combinations to and from text and rewrites lines that mention them. Settings text
 * makes the round trip through setting() and fromSetting(), while display() is for reading only.
 * withKeysInForce() walks each line from left to right and relies on wholeMatchAt() to tell a full
 * combination from a piece of a longer one.
 */
#include "system/ShortcutText.h"

#include <QKeySequence>
#include <QStringList>

namespace {

// A character that would make the match part of a longer combination.
bool continuesCombination(QChar c) {
    return c.isLetterOrNumber() || c == u'+';
}

bool wholeMatchAt(const QString& line, qsizetype at, const QString& shown) {
    // An empty `shown` could match without moving the caller's position forward, and its loop
    // would not end.
    if (shown.isEmpty() || !QStringView(line).mid(at).startsWith(shown))
        return false;
    const qsizetype end = at + shown.size();
    // For "Ctrl+Alt+P" in "Press Ctrl+Alt+P." `at` is 6 and `end` is 16: a space before and a full
    // stop after, so it counts.
    return (at == 0 || !continuesCombination(line[at - 1])) &&
           (end == line.size() || !continuesCombination(line[end]));
}

} // namespace

namespace ShortcutText {

QString display(QKeyCombination keys) {
    QString text = QKeySequence(keys).toString(QKeySequence::PortableText);
    text.replace(QStringLiteral("Meta+"), QStringLiteral("Super+"));
    return text;
}

QString setting(std::optional<QKeyCombination> keys) {
    return keys ? QKeySequence(*keys).toString(QKeySequence::PortableText) : QString();
}

std::optional<QKeyCombination> fromSetting(const QString& value) {
    const QKeySequence sequence = QKeySequence::fromString(value, QKeySequence::PortableText);
    // The count comes first so that sequence[0] exists; "Ctrl+K, Ctrl+C" counts 2 and is refused.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown ||
        sequence[0].toCombined() == 0)
        return std::nullopt;
    return sequence[0];
}

QString withKeysInForce(const QString& text, std::span<const Replacement> replacements) {
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        QString out;
        const Replacement* without = nullptr;
        for (qsizetype at = 0; at < line.size() && !without;) {
            const Replacement* found = nullptr;
            for (const Replacement& replacement : replacements) {
                if (wholeMatchAt(line, at, replacement.shown)) {
                    found = &replacement;
                    break;
                }
            }
            if (!found) {
                out += line[at++];
            } else if (found->inForce) {
                out += *found->inForce;
                at += found->shown.size();
            } else {
                // Ends the scan of this line; whatever `out` has gathered, earlier replacements
                // included, is discarded.
                without = found;
            }
        }
        if (!without)
            lines << out;
        else if (!without->lineWithout.isEmpty())
            lines << without->lineWithout;
    }
    return lines.join(u'\n');
}

} // namespace ShortcutText
