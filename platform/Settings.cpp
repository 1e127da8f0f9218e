#include "platform/Settings.h"

#include "platform/Logging.h"

#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

// A fresh object per use, so a changed XDG_CONFIG_HOME is always honoured; QSettings shares
// its cache between objects of one file, so this stays cheap.
QSettings settings() {
    return QSettings(Settings::filePath(), QSettings::IniFormat);
}

// QSettings only says that writing failed. The file is opened for replacing the way QSettings
// replaces it, and given up unchanged, for the system's reason.
QString failureReason(const QString& path, QSettings::Status status) {
    if (status == QSettings::FormatError)
        return QStringLiteral("the file is not in INI format");
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
        return probe.errorString();
    probe.cancelWriting();
    return QStringLiteral("the file could not be written");
}

// Writes the changes made to `s` and says why they did not reach the file.
std::optional<QString> commit(QSettings& s) {
    s.sync();
    if (s.status() == QSettings::NoError)
        return std::nullopt;
    const QString reason = failureReason(s.fileName(), s.status());
    qCWarning(lcPlatform, "cannot write the settings to %s: %s", qUtf8Printable(s.fileName()),
              qUtf8Printable(reason));
    return reason;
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

std::optional<QString> write(const QString& key, const QVariant& value) {
    QSettings s = settings();
    s.setValue(key, value);
    return commit(s);
}

std::optional<QString> erase(const QString& key) {
    QSettings s = settings();
    s.remove(key);
    return commit(s);
}

void set(const QString& key, const QVariant& value) {
    static_cast<void>(write(key, value));
}

void remove(const QString& key) {
    static_cast<void>(erase(key));
}

} // namespace Settings
