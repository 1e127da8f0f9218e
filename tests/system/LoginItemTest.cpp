/*
 * Checks how the login item is read, switched on and switched off as a desktop entry in the
 * autostart folder, and how such entries are parsed and written. The fixture redirects
 * XDG_CONFIG_HOME to a temporary folder, so the entries written land there and not in the user's
 * own configuration. The tests put files, folders or a FIFO in place, call LoginItem and look at
 * the result on disk as well as at the returned error, where nullopt means success. The
 * DesktopEntry tests at the end need no files: they pass text through the escaping and parsing
 * functions.
 */
#include "system/LoginItem.h"
#include "lang/Lang.h"
#include "platform/xdg/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A missing or unreadable file gives nullopt, which keeps it apart from an empty file.
std::optional<QByteArray> contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Creates missing parent folders and replaces earlier content. A failed ASSERT_ ends this helper
// only, not the calling test.
void write(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString runningProgram() {
    // The link is resolved to the real path of the test binary, the program that set(true) is
    // expected to enter.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Each case gets a config folder of its own.
class LoginItemTest : public ::testing::Test {
protected:
    LoginItemTest()
        : saved_(qgetenv("XDG_CONFIG_HOME")), config_(dir_.path() + QStringLiteral("/config")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_));
    }
    ~LoginItemTest() override {
        // A test may leave the folder read-only, and then its entry could not be deleted. Write
        // access has to return here, before dir_ is destroyed and removes the tree. Where the
        // folder does not exist the call merely fails.
        QFile::setPermissions(autostart(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_CONFIG_HOME", saved_);
    }

    QString autostart() const { return config_ + QStringLiteral("/autostart"); }
    QString entry() const { return autostart() + QStringLiteral("/tavrin.desktop"); }

private:
    QByteArray saved_;
    QTemporaryDir dir_;

protected:
    // Built from dir_ and therefore declared after it, since members are initialised in the order
    // of declaration. The folder itself is not created.
    const QString config_;
};

TEST_F(LoginItemTest, EntryLivesInTheConfigFolder) {
    EXPECT_EQ(LoginItem::entryPath(), entry());
    // Only the path is computed while the variable is unset, so nothing is written under the real
    // home folder. The destructor puts the variable back.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(LoginItem::entryPath(), QDir::homePath() + "/.config/autostart/tavrin.desktop");
}

struct EntryCase {
    const char* name;
    QByteArray text;
    bool enabled;
    // Whether set(true) may replace it: not when it starts another program.
    bool replaceable;
};

void PrintTo(const EntryCase& c, std::ostream* out) {
    *out << c.name;
}

class LoginItemEntryTest : public LoginItemTest, public ::testing::WithParamInterface<EntryCase> {};

// Each entry is tried twice from the same text, once for switching off and once for switching on,
// because switching off may have removed the file.
TEST_P(LoginItemEntryTest, ReadsAndSwitchesTheEntryFound) {
    const EntryCase& c = GetParam();
    write(entry(), c.text);
    EXPECT_EQ(LoginItem::isEnabled(), c.enabled);

    // Switching off removes only an entry that starts Tavrin; anything else is left as it is.
    EXPECT_EQ(LoginItem::set(false), std::nullopt);
    EXPECT_FALSE(LoginItem::isEnabled());
    // An entry that counts as enabled is gone; a disabled or foreign one must still hold the same
    // bytes.
    EXPECT_EQ(contents(entry()), c.enabled ? std::nullopt : std::optional(c.text));

    write(entry(), c.text);
    const std::optional<QString> error = LoginItem::set(true);
    if (c.replaceable) {
        EXPECT_EQ(error, std::nullopt);
        EXPECT_TRUE(LoginItem::isEnabled());
    } else {
        // A refusal has to give a reason and must not have touched the other program's entry.
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->isEmpty());
        EXPECT_FALSE(LoginItem::isEnabled());
        EXPECT_EQ(contents(entry()), c.text);
    }
}

// The cases mark where an entry stops being Tavrin's. The program's whole file name decides, so
// tavrinx and /opt/tavrin/other belong to someone else. With /usr/bin/env as the program, the
// X-Tavrin-LoginItem key makes the entry count. Keys in other groups and in comments have no
// effect. An entry that names no program may be replaced, as there is nothing to protect.
INSTANTIATE_TEST_SUITE_P(
    Entries, LoginItemEntryTest,
    ::testing::Values(
        EntryCase{"Ours", "[Desktop Entry]\nType=Application\nExec=tavrin\n", true, true},
        EntryCase{"OursQuotedWithArguments",
                  "# written by hand\n[Desktop Entry]\nName=Tavrin\r\n"
                  "Exec = \"/opt/My Apps/tavrin\" --minimized\r\n",
                  true, true},
        EntryCase{"MarkedAsOurs",
                  "[Desktop Entry]\nExec=/usr/bin/env tavrin\nX-Tavrin-LoginItem=true\n", true,
                  true},
        EntryCase{"GnomeEnabledFlag",
                  "[Desktop Entry]\nExec=tavrin\nX-GNOME-Autostart-enabled=true\n", true, true},
        EntryCase{"Hidden", "[Desktop Entry]\nExec=tavrin\nHidden=true\n", false, true},
        EntryCase{"GnomeDisabled",
                  "[Desktop Entry]\nExec=/usr/bin/tavrin\nX-GNOME-Autostart-enabled=false\n", false,
                  true},
        EntryCase{"HiddenStubWithoutExec", "[Desktop Entry]\nHidden=true\n", false, true},
        EntryCase{"NotAnEntry", "", false, true},
        EntryCase{"SomeoneElses", "[Desktop Entry]\nType=Application\nExec=/usr/bin/tavrinx\n",
                  false, false},
        EntryCase{"SomeoneElsesInATavrinFolder", "[Desktop Entry]\nExec=\"/opt/tavrin/other\"\n",
                  false, false},
        EntryCase{"OursOnlyInAnotherGroup",
                  "[Desktop Entry]\nExec=other\n[Desktop Action tavrin]\nExec=tavrin\n", false,
                  false},
        EntryCase{"OursOnlyInAComment", "[Desktop Entry]\n# Exec=tavrin\nExec=other --tavrin\n",
                  false, false},
        EntryCase{"SwitchedOffInAnotherGroupOnly",
                  "[Desktop Entry]\nExec=tavrin\n[Other]\nHidden=true\n", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginItemTest, SwitchesOnAndOffForTheRunningProgram) {
    // Not even the configuration folder exists yet, so reading and switching off must cope with
    // that and switching on must create the whole path.
    ASSERT_FALSE(QFileInfo::exists(config_));
    EXPECT_FALSE(LoginItem::isEnabled());
    EXPECT_EQ(LoginItem::set(false), std::nullopt);

    EXPECT_EQ(LoginItem::set(true), std::nullopt);
    EXPECT_TRUE(LoginItem::isEnabled());
    const std::optional<QByteArray> written = contents(entry());
    ASSERT_TRUE(written);
    const auto keys = DesktopEntry::mainGroup(*written);
    EXPECT_EQ(keys.value("Type"), "Application");
    // The path is compared after parsing, so the test does not depend on how Exec is quoted.
    EXPECT_EQ(DesktopEntry::execProgram(keys.value("Exec")), runningProgram());
    // The created folder must not be writable for group or others, nor readable for others.
    EXPECT_FALSE(QFileInfo(autostart())
                     .permissions()
                     .testAnyFlags(QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther));

    // Switching on again writes the same entry again.
    EXPECT_EQ(LoginItem::set(true), std::nullopt);
    EXPECT_TRUE(LoginItem::isEnabled());
    EXPECT_EQ(contents(entry()), written);
    // Hidden names are listed too, so a temporary file left over from writing would show up.
    EXPECT_EQ(QDir(autostart()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"tavrin.desktop"});

    EXPECT_EQ(LoginItem::set(false), std::nullopt);
    EXPECT_FALSE(LoginItem::isEnabled());
    EXPECT_FALSE(QFileInfo::exists(entry()));
    // Switching off what is already off succeeds as well.
    EXPECT_EQ(LoginItem::set(false), std::nullopt);
}

TEST_F(LoginItemTest, AFileWhereTheFolderBelongsGivesTheSystemsError) {
    // This stops anyone, root included.
    write(autostart(), "not a folder");
    const std::optional<QString> error = LoginItem::set(true);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    EXPECT_FALSE(LoginItem::isEnabled());
}

TEST_F(LoginItemTest, AFifoAsTheEntryIsNeverOpenedAndIsNamed) {
    // Opening a FIFO without a writer waits for good: without the guard this test hangs.
    ASSERT_TRUE(QDir().mkpath(autostart()));
    // The owner may read and write the FIFO, so permissions cannot be what keeps it from being
    // opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(entry()).constData(), 0600), 0);
    EXPECT_FALSE(LoginItem::isEnabled());
    // The message is compared word for word, so the language is fixed first. The setting is shared
    // by the whole process and goes back to the system's choice right after the call.
    Lang::shared().setChoice(AppLanguage::en);
    EXPECT_EQ(LoginItem::set(true), entry() + " is not a regular file");
    Lang::shared().setChoice(AppLanguage::system);
    EXPECT_EQ(LoginItem::set(false), std::nullopt) << "nothing of Tavrin's to remove";
    EXPECT_TRUE(QFileInfo(entry()).exists()) << "the FIFO is left where it is";
}

TEST_F(LoginItemTest, ReasonsAreWordedInTheCurrentLanguage) {
    struct Case {
        AppLanguage language;
        const char* otherProgram; // %1 is the entry
    };
    const Case cases[] = {
        {AppLanguage::vi, "mục %1 khởi động một chương trình khác"},
        {AppLanguage::en, "the entry %1 starts another program"},
    };
    for (const Case& c : cases) {
        Lang::shared().setChoice(c.language);
        write(entry(), "[Desktop Entry]\nExec=/usr/bin/someone-else\n");
        EXPECT_EQ(LoginItem::set(true), QString::fromUtf8(c.otherProgram).arg(entry()));
        // The foreign entry has to go first, and then its folder, so that a plain file can take
        // the folder's place for the second error.
        ASSERT_TRUE(QFile::remove(entry()));

        // The system's own words follow the place they concern.
        ASSERT_TRUE(QDir(autostart()).removeRecursively());
        write(autostart(), "not a folder");
        const std::optional<QString> error = LoginItem::set(true);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(autostart() + ": ")) << error->toStdString();
        // The 2 stands for the colon and the space, so some text must follow the path.
        EXPECT_GT(error->size(), autostart().size() + 2);
        // Without this the next language could not create the folder again for its entry.
        ASSERT_TRUE(QFile::remove(autostart()));
    }
    Lang::shared().setChoice(AppLanguage::system);
}

TEST_F(LoginItemTest, AReadOnlyFolderGivesTheSystemsError) {
    // Root may write regardless of the mode bits, so the errors expected below would not occur.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    // Creating and deleting a file need write access to its folder, not to the file; the owner can
    // still enter the folder and read the entry.
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner;
    // The entry has to exist before the folder is locked, so that switching off has something it
    // fails to remove.
    ASSERT_EQ(LoginItem::set(true), std::nullopt);
    ASSERT_TRUE(QFile::setPermissions(autostart(), readOnly));
    std::optional<QString> error = LoginItem::set(false);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    EXPECT_TRUE(LoginItem::isEnabled());

    // Unlocked just long enough to remove the entry, then locked again so that switching on fails
    // for the same cause.
    ASSERT_TRUE(QFile::setPermissions(autostart(), readOnly | QFile::WriteOwner));
    ASSERT_EQ(LoginItem::set(false), std::nullopt);
    ASSERT_TRUE(QFile::setPermissions(autostart(), readOnly));
    error = LoginItem::set(true);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    EXPECT_FALSE(LoginItem::isEnabled());
}

struct ExecCase {
    const char* name;
    QString program;
};

void PrintTo(const ExecCase& c, std::ostream* out) {
    *out << c.name;
}

class DesktopEntryExecTest : public ::testing::TestWithParam<ExecCase> {};

// A round trip through two layers: execCommand quotes the path as an argument and escape encodes
// the result for the file; mainGroup undoes the second and execProgram the first. The path must
// come back unchanged.
TEST_P(DesktopEntryExecTest, ProgramSurvivesTheFile) {
    const QString program = GetParam().program;
    const QString line =
        QStringLiteral("Exec=") + DesktopEntry::escape(DesktopEntry::execCommand(program));
    // A raw line break would end the entry's line early and cut the path.
    EXPECT_FALSE(line.contains(u'\n'));
    const auto keys = DesktopEntry::mainGroup(("[Desktop Entry]\n" + line + "\n").toUtf8());
    EXPECT_EQ(DesktopEntry::execProgram(keys.value("Exec")), program);
}

// The paths hold characters that mean something to one of the layers. Text such as %f or $HOME
// must come back literally and not be expanded.
INSTANTIATE_TEST_SUITE_P(
    Paths, DesktopEntryExecTest,
    ::testing::Values(ExecCase{"Plain", "/usr/bin/tavrin"},
                      ExecCase{"Spaces", "/opt/My Apps/tavrin"},
                      ExecCase{"Quotes", "/tmp/say \"hi\"/it's/tavrin"},
                      ExecCase{"ShellCharacters", "/tmp/$HOME/`id`;|&<>*?#()~/tavrin"},
                      ExecCase{"Backslashes", "/tmp/back\\slash\\\\/tavrin"},
                      ExecCase{"Percent", "/tmp/100%/%f%%/tavrin"},
                      ExecCase{"LineBreakAndTab", "/tmp/new\nline\tand\rreturn/tavrin"},
                      ExecCase{"Unicode", "/home/người dùng/Tavrin ứng dụng/tavrin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopEntryTest, ReadsHandWrittenExecForms) {
    // Two layers are undone, first the file's escapes and then the quoting. Four backslashes
    // become two and then one; two backslashes and a dollar sign become one backslash and the
    // dollar sign, and then the dollar sign alone. In the unquoted case the file holds \s, which
    // the first layer turns into a space, so the program ends at /opt/a.
    const struct {
        QByteArray line;
        QString program;
    } cases[] = {
        {"Exec=tavrin %U", "tavrin"},
        {"Exec=  /usr/bin/tavrin\t--flag", "/usr/bin/tavrin"},
        {"Exec=\"/opt/My Apps/tavrin\" --minimized", "/opt/My Apps/tavrin"},
        // A literal backslash in a quoted argument takes four in the file, a dollar sign two.
        {R"(Exec="/a\\\\b/tavrin")", R"(/a\b/tavrin)"},
        {R"(Exec="/tmp/\\$x/tavrin")", "/tmp/$x/tavrin"},
        {"Exec=/opt/a\\sb", "/opt/a"},
        {"Exec=", ""},
    };
    for (const auto& c : cases) {
        const auto keys = DesktopEntry::mainGroup("[Desktop Entry]\n" + c.line + "\n");
        EXPECT_EQ(DesktopEntry::execProgram(keys.value("Exec")), c.program) << c.line.constData();
    }
}

TEST(DesktopEntryTest, FirstValueOfTheMainGroupCounts) {
    // The main group is found although another group precedes it, and the first of two equal keys
    // wins. Name[vi] is a key of its own and does not replace Name.
    const auto keys = DesktopEntry::mainGroup("[Other]\nName=no\n"
                                              "[Desktop Entry]\nName=Tavrin\nName=Later\n"
                                              "Name[vi]=Tên\nComment=a\\nb\n");
    EXPECT_EQ(keys.value("Name"), "Tavrin");
    EXPECT_EQ(keys.value("Comment"), "a\nb");
    EXPECT_EQ(keys.value("Name[vi]"), "Tên");
    // The bytes ff fe are not valid UTF-8, and the result has no keys at all, not just no Exec.
    EXPECT_TRUE(DesktopEntry::mainGroup("[Desktop Entry]\nExec=\xff\xfe\n").isEmpty());
}

} // namespace
