#include "platform/Settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

// A fresh object per use, so a changed XDG_CONFIG_HOME is always honoured; QSettings shares
// its cache between objects of one file, so this stays cheap.
QSettings settings() {
    return QSettings(Settings::filePath(), QSettings::IniFormat);
}

} // namespace

namespace Settings {

QString filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tavrin/Tavrin.conf");
}

std::optional<QString> string(const QString& key) {
    const QVariant value = settings().value(key);
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> stringList(const QString& key) {
    const QVariant value = settings().value(key);
    // INI stores a one-element list as a plain string.
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    return std::nullopt;
}

bool boolean(const QString& key) {
    return settings().value(key, false).toBool();
}

void set(const QString& key, const QVariant& value) {
    QSettings s = settings();
    s.setValue(key, value);
    s.sync();
}

void remove(const QString& key) {
    QSettings s = settings();
    s.remove(key);
    s.sync();
}

} // namespace Settings
