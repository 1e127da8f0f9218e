/*
 * Turns argument lists into a kind of answer, an optional request and an error text, and compares
 * them with a table of expected results run through one parameterized test body. Rows are parsed
 * against a fixed working directory, so the absolute paths expected do not depend on where the
 * tests run. Two smaller groups check the version text, which comes from a bundle folder named by
 * an environment variable, and the help text. That variable belongs to the whole process, so the
 * version tests put it back when they finish.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Action = Action;

// Rows without files use this; rows that expect files build the Request directly.
Request ask(Action action, QStringList files = {}) {
    return Request{action, std::move(files)};
}
using Kind = CommandLine::Kind;

// Relative names are expected to be appended to this folder as they stand: "../c d.png" becomes
// "/home/user/Pictures/../c d.png", with the ".." kept, while "/tmp/b.png" stays unchanged.
const QString workingDirectory = QStringLiteral("/home/user/Pictures");

// The defaults describe a row with no request and no error, so a help or version row needs just
// its first three values. The name becomes part of the test's name, so it must be unique in the
// table and made of letters, digits and underscores.
struct ParseCase {
    const char* name;
    QStringList arguments;
    Kind kind;
    std::optional<Request> request = std::nullopt;
    // Read only for Kind::Invalid. An invalid row should give a fragment, because an empty one is
    // contained in whatever text comes back.
    const char* errorPart = "";
};

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, AnswersWhatWasAsked) {
    const ParseCase& c = GetParam();
    const CommandLine::Parsed parsed = CommandLine::parse(c.arguments, workingDirectory);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.request, c.request);
    // A refused command line is matched by a fragment, so the wording around it may change. Other
    // kinds must leave the error empty.
    if (c.kind == Kind::Invalid)
        EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(c.errorPart)))
            << parsed.error.toStdString();
    else
        EXPECT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
}

// The rows also fix which rule wins when several apply. "--help" beats an action before it, but
// after "--" it is a file name like the rest. An unknown option among the files refuses the whole
// line, and a second action is refused even when it repeats the first.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineParse,
    ::testing::Values(
        ParseCase{"nothing_starts", {}, Kind::Start}, ParseCase{"help", {"--help"}, Kind::Help},
        ParseCase{"short_help", {"-h"}, Kind::Help},
        ParseCase{"help_wins_over_an_action", {"--new-note", "--help"}, Kind::Help},
        ParseCase{"version", {"--version"}, Kind::Version},
        ParseCase{"pin_clipboard", {"--pin-clipboard"}, Kind::Act, ask(Action::pinClipboard)},
        ParseCase{"new_note", {"--new-note"}, Kind::Act, ask(Action::newNote)},
        ParseCase{"pin_area", {"--pin-area"}, Kind::Act, ask(Action::pinArea)},
        ParseCase{"menu", {"--menu"}, Kind::Act, ask(Action::openMenu)},
        ParseCase{"focus_next_pin", {"--focus-next-pin"}, Kind::Act, ask(Action::focusNextPin)},
        ParseCase{"files_made_absolute",
                  {"--pin-file", "a.png", "/tmp/b.png", "../c d.png", "ảnh.png"},
                  Kind::Act,
                  Request{Action::pinFiles,
                          {"/home/user/Pictures/a.png", "/tmp/b.png",
                           "/home/user/Pictures/../c d.png", "/home/user/Pictures/ảnh.png"}}},
        ParseCase{"double_dash_lets_a_name_start_with_a_dash",
                  {"--pin-file", "--", "-x.png", "--help"},
                  Kind::Act,
                  Request{Action::pinFiles,
                          {"/home/user/Pictures/-x.png", "/home/user/Pictures/--help"}}},
        ParseCase{"lone_dash_is_a_file_name",
                  {"--pin-file", "-"},
                  Kind::Act,
                  Request{Action::pinFiles, {"/home/user/Pictures/-"}}},
        ParseCase{"pin_file_without_files",
                  {"--pin-file"},
                  Kind::Invalid,
                  std::nullopt,
                  "needs at least one FILE"},
        ParseCase{"pin_file_with_only_a_double_dash",
                  {"--pin-file", "--"},
                  Kind::Invalid,
                  std::nullopt,
                  "needs at least one FILE"},
        ParseCase{
            "empty_file_name", {"--pin-file", "a.png", ""}, Kind::Invalid, std::nullopt, "empty"},
        ParseCase{"unknown_long_option",
                  {"--pin-everything"},
                  Kind::Invalid,
                  std::nullopt,
                  "unknown option '--pin-everything'"},
        ParseCase{
            "unknown_short_option", {"-p"}, Kind::Invalid, std::nullopt, "unknown option '-p'"},
        ParseCase{"value_glued_to_an_option",
                  {"--pin-file=a.png"},
                  Kind::Invalid,
                  std::nullopt,
                  "unknown option"},
        ParseCase{"unknown_option_among_files",
                  {"--pin-file", "a.png", "--fast"},
                  Kind::Invalid,
                  std::nullopt,
                  "unknown option '--fast'"},
        ParseCase{"two_actions",
                  {"--new-note", "--pin-clipboard"},
                  Kind::Invalid,
                  std::nullopt,
                  "one action"},
        ParseCase{"pin_file_twice",
                  {"--pin-file", "a.png", "--pin-file", "b.png"},
                  Kind::Invalid,
                  std::nullopt,
                  "one action"},
        ParseCase{"file_without_pin_file",
                  {"a.png"},
                  Kind::Invalid,
                  std::nullopt,
                  "unexpected argument 'a.png'"},
        ParseCase{"file_after_another_action",
                  {"--new-note", "a.png"},
                  Kind::Invalid,
                  std::nullopt,
                  "unexpected argument"},
        ParseCase{"double_dash_without_pin_file",
                  {"--", "a.png"},
                  Kind::Invalid,
                  std::nullopt,
                  "only goes after --pin-file"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

class VersionText : public ::testing::Test {
protected:
    // The test without a bundle points the variable at a missing folder. Without this step that
    // value would outlive the test and reach later ones in the same process.
    void TearDown() override { qputenv("TAVRIN_BUNDLE_DIR", TAVRIN_TEST_BUNDLE_DIR); }
};

TEST_F(VersionText, ComesFromTheBundle) {
    // Sets nothing itself, so the variable must already name the test bundle. The version macro
    // has to be a string literal, since it is joined to "Tavrin " at compile time.
    EXPECT_EQ(CommandLine::versionText(), QStringLiteral("Tavrin " TAVRIN_TEST_VERSION));
}

TEST_F(VersionText, AbsentWithoutABundle) {
    // The variable changes between calls within one process, so versionText() has to look at it
    // anew rather than keep its first answer. The result expected is no text at all, not an empty
    // one.
    qputenv("TAVRIN_BUNDLE_DIR", QByteArray(TAVRIN_TEST_BUNDLE_DIR) + "/missing");
    EXPECT_EQ(CommandLine::versionText(), std::nullopt);
}

TEST(CommandLineHelp, NamesEveryOption) {
    const QString help = CommandLine::helpText();
    // FILE is part of the text looked for, so the help must show that --pin-file takes an
    // argument.
    for (const char* option : {"--pin-clipboard", "--new-note", "--pin-file FILE", "--menu",
                               "--focus-next-pin", "--help", "--version"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}

} // namespace
