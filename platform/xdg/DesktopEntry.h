#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The parts of the freedesktop.org Desktop Entry format an autostart entry needs.
namespace DesktopEntry {

// The keys of the "[Desktop Entry]" group with their values unescaped (\s, \n, \t, \r, \\).
// Comments, other groups and localized keys are left out; a key given twice keeps its first
// value.
QHash<QString, QString> mainGroup(const QByteArray& bytes);

// A value as it is written to the file: backslashes, line breaks, tabs and a leading space
// escaped.
QString escape(const QString& value);

// The Exec value, before escape(), that starts `program` without arguments: the path quoted,
// with its reserved characters and percent signs escaped.
QString execCommand(const QString& program);

// The program an Exec value (as mainGroup gives it) starts: its first argument, unquoted.
QString execProgram(const QString& exec);

} // namespace DesktopEntry
