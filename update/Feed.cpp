/*
 * Turns the bytes of a JSON feed into a Feed and picks an application's newest version from it.
 * decode() walks down from the root through readApp() and readVersion(), and the small helpers
 * check the type of each value before it is read. A `where` path travels along, so the first
 * mismatch is thrown with its place and decode() returns it as the reason. Keys that are not
 * looked up are ignored.
 */
#include "update/Feed.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using Json = nlohmann::json;

// Thrown only inside this file, to leave a half-read feed in one step.
struct DecodeError {
    QString reason;
};

// Joins place and cause, as in "apps[0].versions[1].build: not a number". Being noreturn, it can
// end a function that returns a value, as in wholeNumber().
[[noreturn]] void fail(const QString& where, const char* what) {
    throw DecodeError{where + QStringLiteral(": ") + QString::fromLatin1(what)};
}

// The caller checks first that `object` is one; on another type find() yields end() and the reason
// would wrongly say the key is missing. A key holding null counts as found and fails at the type
// check that follows. The result refers into the parsed tree.
const Json& required(const Json& object, const char* key, const QString& where) {
    const auto found = object.find(key);
    if (found == object.end())
        fail(where, (std::string("missing \"") + key + '"').c_str());
    return *found;
}

QString text(const Json& value, const QString& where) {
    if (!value.is_string())
        fail(where, "not a string");
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// Hands the same reference back, so the check can stand directly in a range-for.
const Json& array(const Json& value, const QString& where) {
    if (!value.is_array())
        fail(where, "not an array");
    return value;
}

const Json& object(const Json& value, const QString& where) {
    if (!value.is_object())
        fail(where, "not an object");
    return value;
}

// A whole number in the signed 64-bit range; 9.0 counts, 9.5 and "9" do not.
qint64 wholeNumber(const Json& value, const QString& where) {
    // The library counts unsigned values as integers too and stores a parsed 9 as unsigned, so
    // only negative numbers such as -9 take this branch.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<qint64>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            fail(where, "out of range");
        return static_cast<qint64>(unsignedValue);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 is exact in a double; the range is [-2^63, 2^63).
        constexpr double limit = 9223372036854775808.0;
        // The range is checked before the cast, which is undefined for a double that does not fit.
        // Integers too big for 64 bits also arrive here, since the parser turns them into doubles.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -limit ||
            number >= limit)
            fail(where, "not a whole number");
        return static_cast<qint64>(number);
    }
    fail(where, "not a number");
}

std::optional<QStringList> optionalLines(const Json& entry, const char* key, const QString& where) {
    const auto found = entry.find(key);
    // A missing key and null both mean no notes were given; an empty array gives an empty list
    // instead, which notesFor() treats as present.
    if (found == entry.end() || found->is_null())
        return std::nullopt;
    const QString here = where + u'.' + QString::fromLatin1(key);
    QStringList lines;
    for (const Json& line : array(*found, here))
        lines.append(text(line, here + QStringLiteral("[%1]").arg(lines.size())));
    return lines;
}

Feed::Version readVersion(const Json& entry, const QString& where) {
    object(entry, where);
    Feed::Version version;
    version.version = text(required(entry, "version", where), where + QStringLiteral(".version"));
    version.build = wholeNumber(required(entry, "build", where), where + QStringLiteral(".build"));
    version.notes = optionalLines(entry, "notes", where);
    version.notes_en = optionalLines(entry, "notes_en", where);
    return version;
}

Feed::App readApp(const Json& entry, const QString& where) {
    object(entry, where);
    Feed::App app;
    app.id = text(required(entry, "id", where), where + QStringLiteral(".id"));
    const QString versionsWhere = where + QStringLiteral(".versions");
    // size() is read before the new version is added, so it is the index of the entry being read.
    for (const Json& version : array(required(entry, "versions", where), versionsWhere))
        app.versions.push_back(
            readVersion(version, versionsWhere + QStringLiteral("[%1]").arg(app.versions.size())));
    return app;
}

} // namespace

QStringList Feed::Version::notesFor(const QString& languageCode) const {
    // The code must be exactly "en"; "en-US" gets the default notes.
    if (languageCode == u"en" && notes_en)
        return *notes_en;
    return notes.value_or(QStringList{});
}

std::variant<Feed, QString> Feed::decode(QByteArrayView bytes) {
    // The final false makes bad JSON come back as a discarded value instead of an exception.
    const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded())
        return QStringLiteral("not JSON");
    try {
        const QString where = QStringLiteral("feed");
        object(root, where);
        Feed feed;
        const QString appsWhere = QStringLiteral("apps");
        for (const Json& app : array(required(root, "apps", where), appsWhere))
            feed.apps.push_back(
                readApp(app, appsWhere + QStringLiteral("[%1]").arg(feed.apps.size())));
        return feed;
    } catch (const DecodeError& error) {
        return error.reason;
    }
}

std::optional<Feed::Version> Feed::newestVersion(const QString& appID) const {
    const auto app =
        std::find_if(apps.begin(), apps.end(), [&](const App& entry) { return entry.id == appID; });
    if (app == apps.end() || app->versions.empty())
        return std::nullopt;
    // Starting from the first entry rather than from 0 also works for negative builds, which
    // decode() accepts.
    const Version* newest = &app->versions.front();
    for (const Version& version : app->versions) {
        // Strictly greater keeps the earlier of equals: builds 9, 10, 10 give the second entry.
        if (version.build > newest->build)
            newest = &version;
    }
    return *newest;
}
