#pragma once

#include "app/Request.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the user asked of `tavrin` on the command line. Parsing needs no application object and
// no display, so help, version and mistakes are answered anywhere.
class CommandLine final {
public:
    enum class Kind { Start, Act, Help, Version, Invalid };

    struct Parsed {
        Kind kind = Kind::Start;
        std::optional<Request> request; // set for Act
        QString error;                  // set for Invalid

        friend bool operator==(const Parsed&, const Parsed&) = default;
    };

    // `arguments` leave out the program name; files are made absolute against `workingDirectory`.
    static Parsed parse(const QStringList& arguments, const QString& workingDirectory);

    static QString helpText();
    // "Tavrin <version>", or nothing when the bundle gives no version.
    static std::optional<QString> versionText();
};
