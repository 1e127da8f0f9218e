#include "base/Uuid.h"
#include "platform/Bundle.h"
#include "platform/SystemLanguages.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(UuidTest, NewIdsAreUpperCaseValidAndDistinct) {
    const QRegularExpression form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = Uuid::newString();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        EXPECT_TRUE(Uuid::isValidText(id));
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100);
}

TEST(UserDefaultsTest, AbsentKeysReadAsNothingOrFalse) {
    EXPECT_EQ(UserDefaults::filePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tavrin/Tavrin.conf");
    EXPECT_FALSE(UserDefaults::boolean("welcomed"));
    EXPECT_FALSE(UserDefaults::string("TavLanguage"));
    EXPECT_FALSE(UserDefaults::stringList("AppleLanguages"));
    UserDefaults::set("welcomed", true);
    EXPECT_TRUE(UserDefaults::boolean("welcomed"));
    UserDefaults::set("AppleLanguages", QStringList{"vi"});
    EXPECT_EQ(UserDefaults::stringList("AppleLanguages"), QStringList{"vi"});
    UserDefaults::set("AppleLanguages", QStringList{"en", "vi"});
    EXPECT_EQ(UserDefaults::stringList("AppleLanguages"), (QStringList{"en", "vi"}));
    UserDefaults::remove("AppleLanguages");
    UserDefaults::remove("welcomed");
    EXPECT_FALSE(UserDefaults::stringList("AppleLanguages"));
    EXPECT_FALSE(UserDefaults::boolean("welcomed"));
    EXPECT_TRUE(QFile::exists(UserDefaults::filePath()));
}

TEST(SystemLanguagesTest, LanguageListThenTheMessagesLocale) {
    qputenv("LANGUAGE", "vi:en_GB::C");
    qputenv("LC_MESSAGES", "fr_FR.UTF-8");
    EXPECT_EQ(SystemLanguages::preferred(), (QStringList{"vi", "en_GB", "fr_FR.UTF-8"}));
    qunsetenv("LANGUAGE");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "C.UTF-8");
    EXPECT_TRUE(SystemLanguages::preferred().isEmpty());
    qputenv("LANG", "vi_VN.UTF-8");
}

TEST(BundleTest, FindsInfoAndLocalizedResources) {
    ASSERT_TRUE(Bundle::directory());
    EXPECT_EQ(Bundle::infoString("CFBundleName"), "Tavrin");
    EXPECT_TRUE(Bundle::infoString("CFBundleShortVersionString"));
    EXPECT_TRUE(Bundle::infoString("CFBundleVersion"));
    EXPECT_FALSE(Bundle::infoString("NoSuchKey"));
    EXPECT_TRUE(Bundle::resourcePath("Localizable", "strings", "en"));
    EXPECT_TRUE(Bundle::resourcePath("tavrin", "svg"));
    EXPECT_FALSE(Bundle::resourcePath("Localizable", "strings", "fr"));
    EXPECT_FALSE(Bundle::resourcePath("Localizable", "strings"));
    EXPECT_FALSE(Bundle::resourcePath("../Info", "plist", "en"));
}

TEST(BundleTest, OverrideWithoutInfoGivesNothing) {
    QTemporaryDir dir;
    qputenv("TAVRIN_BUNDLE_DIR", QFile::encodeName(dir.path()));
    EXPECT_EQ(Bundle::directory(), dir.path());
    EXPECT_FALSE(Bundle::infoString("CFBundleName"));
    qputenv("TAVRIN_BUNDLE_DIR", QFile::encodeName(dir.path() + "/missing"));
    EXPECT_FALSE(Bundle::directory());
    qputenv("TAVRIN_BUNDLE_DIR", TAVRIN_TEST_BUNDLE_DIR);
}

} // namespace
