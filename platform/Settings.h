#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The user's settings: an INI file at $XDG_CONFIG_HOME/Tavrin/Tavrin.conf. Absent keys read as
// nothing or false.
namespace Settings {

QString filePath();
std::optional<QString> string(const QString& key);
std::optional<QStringList> stringList(const QString& key);
bool boolean(const QString& key);
void set(const QString& key, const QVariant& value);
void remove(const QString& key);

} // namespace Settings
