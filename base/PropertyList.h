#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// Reads a property-list dictionary whose keys and values are all strings, in any of the forms
// such files come in: the text form of strings files, XML or binary. Anything else, or a
// dictionary holding other value types, gives nothing.
namespace PropertyList {

using StringDictionary = QHash<QString, QString>;

[[nodiscard]] std::optional<StringDictionary> readStringDictionary(const QByteArray& bytes);

// The same, except that values of other types are left out instead of refusing the whole
// dictionary, as an Info.plist mixes strings with numbers and Booleans.
[[nodiscard]] std::optional<StringDictionary> readStringEntries(const QByteArray& bytes);

// The text form alone: `"key" = "value";` entries with comments, optionally inside braces.
[[nodiscard]] std::optional<StringDictionary> parseTextForm(const QString& text);

} // namespace PropertyList
