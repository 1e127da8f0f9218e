#include "files/FileSystem.h"
#include "platform/Autostart.h"
#include "platform/Resources.h"
#include "platform/xdg/DesktopEntry.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString MarkerKey = QStringLiteral("X-Tavrin-LoginItem");
const QString ProgramName = QStringLiteral("tavrin");

enum class State { Absent, Enabled, Disabled, Foreign };

using Failure = Autostart::Failure;

struct Entry {
    State state;
    std::optional<Failure> failure; // why a foreign entry cannot be taken over
};

Failure systemFailure(const QString& path, const QString& detail) {
    return {Failure::Reason::system, path, detail};
}

bool isTrue(const QString& value) {
    return value == u"true" || value == u"1";
}

bool isFalse(const QString& value) {
    return value == u"false" || value == u"0";
}

Entry readEntry(const QString& path) {
    if (!QFileInfo::exists(path))
        return {State::Absent, {}};
    QFile file(path);
    // Read at every refresh of the tray menu: a FIFO here must not hang the program.
    if (const std::optional<QString> error = FileSystem::openForReading(file)) {
        if (QFileInfo::exists(path) && !QFileInfo(path).isFile())
            return {State::Foreign, Failure{Failure::Reason::notAFile, path, {}}};
        return {State::Foreign, systemFailure(path, *error)};
    }
    const QHash<QString, QString> keys = DesktopEntry::mainGroup(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return {State::Foreign, systemFailure(path, file.errorString())};
    const QString exec = keys.value(QStringLiteral("Exec"));
    const bool ours = isTrue(keys.value(MarkerKey)) ||
                      QFileInfo(DesktopEntry::execProgram(exec)).fileName() == ProgramName;
    // An entry that starts nothing, such as a stub hiding a system-wide one, is no other
    // program's.
    if (!ours && !exec.trimmed().isEmpty())
        return {State::Foreign, Failure{Failure::Reason::otherProgram, path, {}}};
    if (!ours || isTrue(keys.value(QStringLiteral("Hidden"))) ||
        isFalse(keys.value(QStringLiteral("X-GNOME-Autostart-enabled"))))
        return {State::Disabled, {}};
    return {State::Enabled, {}};
}

QByteArray entryText(const QString& program) {
    const QString text =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Tavrin\n"
                       "Exec=%1\n"
                       "Terminal=false\n"
                       "%2=true\n")
            .arg(DesktopEntry::escape(DesktopEntry::execCommand(program)), MarkerKey);
    return text.toUtf8();
}

std::optional<Failure> enable(const QString& path) {
    if (const Entry entry = readEntry(path); entry.state == State::Foreign)
        return entry.failure;
    const QString program = Resources::executablePath();
    if (program.isEmpty())
        return Failure{Failure::Reason::noProgram, path, {}};
    const QString folder = QFileInfo(path).absolutePath();
    if (const std::optional<QString> error = FileSystem::createDirectory(folder, 0700))
        return systemFailure(folder, *error);
    if (const std::optional<QString> error = FileSystem::writeAtomically(path, entryText(program)))
        return systemFailure(path, *error);
    return std::nullopt;
}

std::optional<Failure> disable(const QString& path) {
    if (readEntry(path).state != State::Enabled)
        return std::nullopt;
    const std::optional<QString> error = FileSystem::removeItem(path);
    // Someone else may have removed it meanwhile, which is as good.
    if (error && QFileInfo::exists(path))
        return systemFailure(path, *error);
    return std::nullopt;
}

// The XDG autostart entry $XDG_CONFIG_HOME/autostart/tavrin.desktop. An entry is Tavrin's when
// it carries Tavrin's marker or its Exec starts a program named tavrin; it is switched off by
// Hidden=true or X-GNOME-Autostart-enabled=false.
class XdgAutostart final : public Autostart {
public:
    QString location() const override {
        // writableLocation honours XDG_CONFIG_HOME and falls back to ~/.config.
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/autostart/tavrin.desktop");
    }

    bool isEnabled() const override { return readEntry(location()).state == State::Enabled; }

    std::optional<Failure> setEnabled(bool enabled) override {
        const QString path = location();
        return enabled ? enable(path) : disable(path);
    }
};

} // namespace

std::unique_ptr<Autostart> Autostart::create() {
    return std::make_unique<XdgAutostart>();
}
