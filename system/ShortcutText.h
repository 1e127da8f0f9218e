#pragma once

#include <QKeyCombination>
#include <QString>

#include <optional>
#include <span>

// How key combinations are written: for the user, in the settings file, and inside texts that
// name them.
namespace ShortcutText {

// "Ctrl+Alt+P" as Linux desktops write it, the logo key as Super.
QString display(QKeyCombination keys);

// The settings value of a choice: Qt's portable text ("Ctrl+Alt+P"), empty for none.
QString setting(std::optional<QKeyCombination> keys);
// The one combination a non-empty settings value names; nothing when it names none or several.
std::optional<QKeyCombination> fromSetting(const QString& value);

// One combination as a text shows it, and what the text says instead.
struct Replacement {
    QString shown;                  // as written in the text, for example "Ctrl+Alt+P"
    std::optional<QString> inForce; // the combination in its place, if there is one
    QString lineWithout;            // the whole line when there is none; empty drops the line
};

// `text` with every combination of `replacements` brought up to date: a line naming a
// combination that has one in force names that one instead (all in one pass, so two swapped
// combinations stay swapped); a line naming one that has none becomes its `lineWithout`. Only
// whole combinations count: "Ctrl+Alt+P" is not found in "Shift+Ctrl+Alt+P" or "Ctrl+Alt+PgUp".
QString withKeysInForce(const QString& text, std::span<const Replacement> replacements);

} // namespace ShortcutText
