/*
 * Turns the arguments into one Parsed value in a single pass from left to right, and supplies the
 * help and version texts. An action option creates the request, and the names after --pin-file are
 * gathered into it. The first mistake, or the first help or version option, ends the pass at once.
 * What is left to decide after the last argument is whether this is a plain start, an action, or
 * --pin-file without a name.
 */
#include "app/CommandLine.h"

#include "platform/Resources.h"

#include <QDir>

namespace {

// The whole argument has to match, so "--pin-file=a.png" is an unknown option. Actions not listed
// here, such as closeAll, cannot be asked for on the command line.
std::optional<Action> actionOption(const QString& argument) {
    if (argument == u"--pin-clipboard")
        return Action::pinClipboard;
    if (argument == u"--pin-area")
        return Action::pinArea;
    if (argument == u"--new-note")
        return Action::newNote;
    if (argument == u"--pin-file")
        return Action::pinFiles;
    if (argument == u"--menu")
        return Action::openMenu;
    if (argument == u"--focus-next-pin")
        return Action::focusNextPin;
    return std::nullopt;
}

CommandLine::Parsed invalid(const QString& error) {
    return {CommandLine::Kind::Invalid, std::nullopt, error};
}

} // namespace

CommandLine::Parsed CommandLine::parse(const QStringList& arguments,
                                       const QString& workingDirectory) {
    std::optional<Request> request;
    bool onlyFilesFollow = false;
    const QDir base(workingDirectory);
    // Refuses a second action even when it repeats the first: "--menu --menu" is a mistake.
    const auto chooseAction = [&request](Action action) {
        if (request)
            return false;
        request = Request{action, {}};
        return true;
    };

    for (const QString& argument : arguments) {
        const bool takesFiles = request && request->action == Action::pinFiles;
        // A lone "-" counts as a file name, and so does an empty argument, which is refused below.
        // After "--" even "--help" is a file name.
        if (onlyFilesFollow || !argument.startsWith(u'-') || argument == u"-") {
            if (!takesFiles)
                return invalid(QStringLiteral("unexpected argument '%1'").arg(argument));
            if (argument.isEmpty())
                return invalid(QStringLiteral("a file name is empty"));
            // An action may go to a Tavrin already running in another folder, so "a.png" given in
            // /tmp is passed on as /tmp/a.png.
            request->files << base.absoluteFilePath(argument);
        } else if (argument == u"--") {
            if (!takesFiles)
                return invalid(QStringLiteral("'--' only goes after --pin-file"));
            onlyFilesFollow = true;
        } else if (argument == u"-h" || argument == u"--help") {
            // Arguments after this one are not looked at, but a mistake before it wins: "--bogus
            // --help" is invalid.
            return {Kind::Help, std::nullopt, {}};
        } else if (argument == u"--version") {
            return {Kind::Version, std::nullopt, {}};
        } else if (const std::optional<Action> action = actionOption(argument)) {
            if (!chooseAction(*action))
                return invalid(QStringLiteral("give one action at a time"));
        } else {
            return invalid(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }

    if (!request)
        return {Kind::Start, std::nullopt, {}};
    // Reached by "--pin-file" alone and by "--pin-file --".
    if (request->action == Action::pinFiles && request->files.isEmpty())
        return invalid(QStringLiteral("--pin-file needs at least one FILE"));
    return {Kind::Act, request, {}};
}

QString CommandLine::helpText() {
    return QStringLiteral(
        "Usage: tavrin [--pin-clipboard | --pin-area | --new-note | --pin-file FILE...]\n"
        "  or:  tavrin --menu | --focus-next-pin\n"
        "Pins images and notes above every window. Without an option, starts Tavrin in the\n"
        "system tray.\n"
        "\n"
        "  --pin-clipboard     pin the image or text on the clipboard\n"
        "  --pin-area          choose an area of the screen and pin it where it is\n"
        "  --new-note          open a new note\n"
        "  --pin-file FILE...  pin each image file (put -- before names that start with -)\n"
        "  --menu              open Tavrin's menu at the pointer, ready for the keyboard\n"
        "  --focus-next-pin    give the keyboard to the next open pin\n"
        "  -h, --help          show this help and exit\n"
        "      --version       show the version and exit\n"
        "\n"
        "An action goes to the running Tavrin, which is started first when none runs; bind\n"
        "these commands to keys where the desktop does not let Tavrin take its own hot keys.\n");
}

std::optional<QString> CommandLine::versionText() {
    const std::optional<QString> version =
        Resources::infoString(QStringLiteral("CFBundleShortVersionString"));
    if (!version)
        return std::nullopt;
    return QStringLiteral("Tavrin ") + *version;
}
