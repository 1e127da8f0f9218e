#include "platform/Settings.h"

#include "platform/Logging.h"

#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

#include <utility>

namespace {

QString describe(Settings::FileProblem problem) {
    switch (problem) {
    case Settings::FileProblem::notRegular:
        return QStringLiteral("the settings file is not a regular file");
    case Settings::FileProblem::tooLarge:
        break;
    }
    return QStringLiteral("the settings file is larger than %1 bytes").arg(Settings::maxFileSize);
}

// Reads of a file that must be left alone are said once in the log, not at every key.
void logIgnored(Settings::FileProblem problem) {
    static bool logged = false;
    if (std::exchange(logged, true))
        return;
    qCWarning(lcPlatform, "the settings in %s are not read: %s",
              qUtf8Printable(Settings::filePath()), qUtf8Printable(describe(problem)));
}

// Whether the file may be read: checked before every use, since QSettings would open a FIFO and
// wait for a writer, and reads a large file whole into memory several times over.
bool readable() {
    if (const std::optional<Settings::FileProblem> problem = Settings::fileProblem()) {
        logIgnored(*problem);
        return false;
    }
    return true;
}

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

// Refuses a write over a file that is not to be touched.
std::optional<QString> refusal() {
    const std::optional<Settings::FileProblem> problem = Settings::fileProblem();
    if (!problem)
        return std::nullopt;
    const QString reason = describe(*problem);
    qCWarning(lcPlatform, "cannot write the settings to %s: %s",
              qUtf8Printable(Settings::filePath()), qUtf8Printable(reason));
    return reason;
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

std::optional<FileProblem> fileProblem() {
    const QByteArray path = QFile::encodeName(filePath());
    struct stat link {};
    if (::lstat(path.constData(), &link) != 0)
        return std::nullopt; // absent: a write creates it
    struct stat target {};
    // A symbolic link leading nowhere would make QSaveFile put a file in the link's place.
    if (::stat(path.constData(), &target) != 0 || !S_ISREG(target.st_mode))
        return FileProblem::notRegular;
    if (target.st_size > maxFileSize)
        return FileProblem::tooLarge;
    return std::nullopt;
}

std::optional<QString> string(const QString& key) {
    if (!readable())
        return std::nullopt;
    const QVariant value = settings().value(key);
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> stringList(const QString& key) {
    if (!readable())
        return std::nullopt;
    const QVariant value = settings().value(key);
    // INI stores a one-element list as a plain string.
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    return std::nullopt;
}

bool boolean(const QString& key) {
    if (!readable())
        return false;
    return settings().value(key, false).toBool();
}

std::optional<QString> write(const QString& key, const QVariant& value) {
    if (std::optional<QString> refused = refusal())
        return refused;
    QSettings s = settings();
    s.setValue(key, value);
    return commit(s);
}

std::optional<QString> erase(const QString& key) {
    if (std::optional<QString> refused = refusal())
        return refused;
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
