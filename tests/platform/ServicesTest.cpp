/*
 * Checks the small platform services against real files and environment variables: new ids,
 * settings and how they fail, the preferred languages and the bundled resources. The settings
 * tests share one file, so keys that one test leaves behind are visible to the next. Where a test
 * puts something else in that file's place, it clears it away and brings the file back before it
 * ends. A helper collects log lines by swapping Qt's message handler, which is shared by the whole
 * process.
 */
#include "base/Uuid.h"
#include "files/FileSystem.h"
#include "platform/Resources.h"
#include "platform/Settings.h"
#include "platform/SystemLanguages.h"
#include "tests/UnwritableSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads the same as an empty one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The messages of one logging category while it lives.
class LoggedMessages final {
public:
    explicit LoggedMessages(const char* category) : m_category(category) {
        // Set before the handler is installed, so the handler finds its object from the first
        // message on. Only one object may live at a time, as there is a single pointer and the
        // destructor clears it.
        current = this;
        m_previous = qInstallMessageHandler(&LoggedMessages::handle);
    }
    ~LoggedMessages() {
        qInstallMessageHandler(m_previous);
        current = nullptr;
    }
    // A copy's destructor would put the old handler back while the original still lives.
    LoggedMessages(const LoggedMessages&) = delete;
    LoggedMessages& operator=(const LoggedMessages&) = delete;

    QStringList warnings;

private:
    // Qt takes a plain function here, so the object is reached through the static pointer.
    // Messages of other types and categories are dropped, not passed to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (current && type == QtWarningMsg && context.category &&
            qstrcmp(context.category, current->m_category) == 0)
            current->warnings << text;
    }

    static inline LoggedMessages* current = nullptr;
    // The text is not copied, so it must outlive the object, as a literal does.
    const char* m_category;
    QtMessageHandler m_previous = nullptr;
};

TEST(UuidTest, NewIdsAreUpperCaseValidAndDistinct) {
    const QRegularExpression form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = Uuid::newString();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        EXPECT_TRUE(Uuid::isValidText(id));
        seen.insert(id);
    }
    // A set keeps equal ids once, so a size of 100 means that no id came twice.
    EXPECT_EQ(seen.size(), 100);
}

TEST(UserDefaultsTest, AbsentKeysReadAsNothingOrFalse) {
    EXPECT_EQ(Settings::filePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tavrin/Tavrin.conf");
    EXPECT_FALSE(Settings::boolean("welcomed"));
    EXPECT_FALSE(Settings::string("TavLanguage"));
    EXPECT_FALSE(Settings::stringList("AppleLanguages"));
    Settings::set("welcomed", true);
    EXPECT_TRUE(Settings::boolean("welcomed"));
    // In an INI file a list of one can look like a plain string, so it is checked apart from a
    // list of two.
    Settings::set("AppleLanguages", QStringList{"vi"});
    EXPECT_EQ(Settings::stringList("AppleLanguages"), QStringList{"vi"});
    Settings::set("AppleLanguages", QStringList{"en", "vi"});
    EXPECT_EQ(Settings::stringList("AppleLanguages"), (QStringList{"en", "vi"}));
    Settings::remove("AppleLanguages");
    Settings::remove("welcomed");
    EXPECT_FALSE(Settings::stringList("AppleLanguages"));
    EXPECT_FALSE(Settings::boolean("welcomed"));
    EXPECT_TRUE(QFile::exists(Settings::filePath()));
}

TEST(UserDefaultsTest, AWriteThatCannotReachTheFileSaysWhyAndIsLogged) {
    // This key must be stored beforehand, so that erasing it below is a real change.
    ASSERT_EQ(Settings::write("kept", "before"), std::nullopt);
    {
        const UnwritableSettings unwritable;
        const LoggedMessages logged("tavrin.platform");
        const std::optional<QString> error = Settings::write("welcomed", true);
        ASSERT_TRUE(error) << "a folder stands where the file belongs";
        EXPECT_FALSE(error->isEmpty());
        // write() and erase() return an error text or nothing, so true means that the call failed.
        EXPECT_TRUE(Settings::erase("kept"));
        // The callers that need no answer still leave a line in the log.
        Settings::set("welcomed", true);
        Settings::remove("kept");
        // One warning for each failed call: write, erase, set and remove.
        ASSERT_EQ(logged.warnings.size(), 4) << logged.warnings.join(u'\n').toStdString();
        EXPECT_EQ(logged.warnings.first(),
                  "cannot write the settings to " + Settings::filePath() + ": " + *error);
    }

    // A folder that cannot be written keeps the old file whole; root may write anyway.
    if (::geteuid() != 0) {
        // Without write permission on the folder no file can be created or renamed in it. The
        // bytes are kept to show afterwards that the old file was not touched.
        const QByteArray before = readFile(Settings::filePath());
        const QByteArray folder = QFile::encodeName(QFileInfo(Settings::filePath()).path());
        ::chmod(folder.constData(), 0500);
        EXPECT_TRUE(Settings::write("welcomed", true));
        ::chmod(folder.constData(), 0700);
        EXPECT_EQ(readFile(Settings::filePath()), before);
    }
    // With the folder writable the same calls succeed, so the failures left nothing behind that
    // blocks a later write.
    EXPECT_EQ(Settings::write("welcomed", false), std::nullopt);
    EXPECT_EQ(Settings::erase("kept"), std::nullopt);
    EXPECT_FALSE(Settings::string("kept"));
    EXPECT_FALSE(Settings::boolean("welcomed"));
}

// What stands in the settings file's place is neither read (a FIFO would hang the start, a large
// file fill the memory) nor replaced by a write; the file of the moment is what counts.
TEST(UserDefaultsTest, AFileThatIsNotRegularOrTooLargeIsNeitherReadNorWritten) {
    ASSERT_EQ(Settings::write("welcomed", true), std::nullopt);
    const QString path = Settings::filePath();
    const QByteArray name = QFile::encodeName(path);
    const QString aside = path + ".aside";
    // The settings file is moved aside to be put back at the end. A leftover of an aborted run
    // must go first, because QFile::rename() does not overwrite.
    QFile::remove(aside);
    ASSERT_TRUE(QFile::rename(path, aside));
    QTemporaryDir elsewhere;
    const QByteArray fifo = QFile::encodeName(elsewhere.filePath("fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Every key of a readable file would read as set.
    QByteArray large = "[General]\nwelcomed=true\nkept=yes\n";
    // The padding is comment lines of 2 + 78 + 1 = 81 bytes, added until the size passes the
    // limit. As the keys stand at the top, the text cut to exactly the limit is still readable,
    // even if the cut falls inside a line.
    while (large.size() <= Settings::maxFileSize)
        large += "; " + QByteArray(78, 'x') + '\n';

    using Problem = Settings::FileProblem;
    // Each case puts one thing in the settings file's place. The problem is what fileProblem()
    // must then report; nothing means that the file is read as usual.
    const struct {
        const char* name;
        std::function<void()> make;
        std::optional<Problem> problem;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(name.constData(), 0600), 0); }, Problem::notRegular},
        {"a link to a FIFO", [&] { ASSERT_EQ(::symlink(fifo.constData(), name.constData()), 0); },
         Problem::notRegular},
        {"a link to nothing",
         [&] { ASSERT_EQ(::symlink((fifo + ".gone").constData(), name.constData()), 0); },
         Problem::notRegular},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }, Problem::notRegular},
        {"a file over the size", [&] { ASSERT_FALSE(FileSystem::writeDirectly(path, large)); },
         Problem::tooLarge},
        {"a file at the size",
         [&] { ASSERT_FALSE(FileSystem::writeDirectly(path, large.left(Settings::maxFileSize))); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        struct stat before {};
        // lstat() describes a link itself and not its target, so a link replaced by a file would
        // show below.
        ASSERT_EQ(::lstat(name.constData(), &before), 0);
        EXPECT_EQ(Settings::fileProblem(), c.problem);
        if (c.problem) {
            EXPECT_FALSE(Settings::boolean("welcomed"));
            EXPECT_FALSE(Settings::string("kept"));
            EXPECT_FALSE(Settings::stringList("kept"));
            const std::optional<QString> refused = Settings::write("welcomed", false);
            ASSERT_TRUE(refused);
            EXPECT_FALSE(refused->isEmpty());
            EXPECT_TRUE(Settings::erase("kept"));
            struct stat after {};
            ASSERT_EQ(::lstat(name.constData(), &after), 0) << "still there";
            // A write that renames a new file into place would leave another inode here.
            EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_size, before.st_size);
        } else {
            EXPECT_TRUE(Settings::boolean("welcomed"));
            EXPECT_EQ(Settings::string("kept"), "yes");
        }
        // unlink() cannot remove a folder; for a link it removes the link and leaves the target.
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            ASSERT_EQ(::unlink(name.constData()), 0);
    }
    // No entry at all is not a problem, unlike the link to nothing above.
    EXPECT_EQ(Settings::fileProblem(), std::nullopt) << "absent";
    ASSERT_TRUE(QFile::rename(aside, path));
    EXPECT_TRUE(Settings::boolean("welcomed"));
}

TEST(SystemLanguagesTest, LanguageListThenTheMessagesLocale) {
    qputenv("LANGUAGE", "vi:en_GB::C");
    qputenv("LC_MESSAGES", "fr_FR.UTF-8");
    // LANGUAGE splits at the colons into vi, en_GB, an empty item and C. The last two are dropped,
    // and the messages locale follows with its encoding still on.
    EXPECT_EQ(SystemLanguages::preferred(), (QStringList{"vi", "en_GB", "fr_FR.UTF-8"}));
    qunsetenv("LANGUAGE");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "C.UTF-8");
    // With the other two variables unset LANG decides, and C.UTF-8 names no language.
    EXPECT_TRUE(SystemLanguages::preferred().isEmpty());
    // Set outright rather than restored, so tests that run later in this process see this value.
    qputenv("LANG", "vi_VN.UTF-8");
}

TEST(ResourcesTest, FindsInfoAndLocalizedResources) {
    ASSERT_TRUE(Resources::directory());
    EXPECT_EQ(Resources::infoString("CFBundleName"), "Tavrin");
    EXPECT_TRUE(Resources::infoString("CFBundleShortVersionString"));
    EXPECT_TRUE(Resources::infoString("CFBundleVersion"));
    EXPECT_FALSE(Resources::infoString("NoSuchKey"));
    EXPECT_TRUE(Resources::resourcePath("Localizable", "strings", "en"));
    EXPECT_TRUE(Resources::resourcePath("tavrin", "svg"));
    // A language without a file of its own gets nothing, not another language's text, and a
    // localized file is not found without naming a language. A name that leads up out of the
    // folder finds nothing either.
    EXPECT_FALSE(Resources::resourcePath("Localizable", "strings", "fr"));
    EXPECT_FALSE(Resources::resourcePath("Localizable", "strings"));
    EXPECT_FALSE(Resources::resourcePath("../Info", "plist", "en"));
}

TEST(ResourcesTest, OverrideWithoutInfoGivesNothing) {
    QTemporaryDir dir;
    qputenv("TAVRIN_BUNDLE_DIR", QFile::encodeName(dir.path()));
    // An empty folder is accepted as the directory; that its Info is missing shows only when a key
    // is asked for.
    EXPECT_EQ(Resources::directory(), dir.path());
    EXPECT_FALSE(Resources::infoString("CFBundleName"));
    qputenv("TAVRIN_BUNDLE_DIR", QFile::encodeName(dir.path() + "/missing"));
    EXPECT_FALSE(Resources::directory());
    // Environment changes last for the whole process, so the variable is pointed back at the test
    // bundle.
    qputenv("TAVRIN_BUNDLE_DIR", TAVRIN_TEST_BUNDLE_DIR);
}

} // namespace
