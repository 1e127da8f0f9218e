#include "base/Uuid.h"
#include "platform/Resources.h"
#include "platform/Settings.h"
#include "platform/SystemLanguages.h"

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
    EXPECT_EQ(Settings::filePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tavrin/Tavrin.conf");
    EXPECT_FALSE(Settings::boolean("welcomed"));
    EXPECT_FALSE(Settings::string("TavLanguage"));
    EXPECT_FALSE(Settings::stringList("AppleLanguages"));
    Settings::set("welcomed", true);
    EXPECT_TRUE(Settings::boolean("welcomed"));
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

TEST(ResourcesTest, FindsInfoAndLocalizedResources) {
    ASSERT_TRUE(Resources::directory());
    EXPECT_EQ(Resources::infoString("CFBundleName"), "Tavrin");
    EXPECT_TRUE(Resources::infoString("CFBundleShortVersionString"));
    EXPECT_TRUE(Resources::infoString("CFBundleVersion"));
    EXPECT_FALSE(Resources::infoString("NoSuchKey"));
    EXPECT_TRUE(Resources::resourcePath("Localizable", "strings", "en"));
    EXPECT_TRUE(Resources::resourcePath("tavrin", "svg"));
    EXPECT_FALSE(Resources::resourcePath("Localizable", "strings", "fr"));
    EXPECT_FALSE(Resources::resourcePath("Localizable", "strings"));
    EXPECT_FALSE(Resources::resourcePath("../Info", "plist", "en"));
}

TEST(ResourcesTest, OverrideWithoutInfoGivesNothing) {
    QTemporaryDir dir;
    qputenv("TAVRIN_BUNDLE_DIR", QFile::encodeName(dir.path()));
    EXPECT_EQ(Resources::directory(), dir.path());
    EXPECT_FALSE(Resources::infoString("CFBundleName"));
    qputenv("TAVRIN_BUNDLE_DIR", QFile::encodeName(dir.path() + "/missing"));
    EXPECT_FALSE(Resources::directory());
    qputenv("TAVRIN_BUNDLE_DIR", TAVRIN_TEST_BUNDLE_DIR);
}

} // namespace
