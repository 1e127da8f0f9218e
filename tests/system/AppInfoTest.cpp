/*
 * Checks what AppInfo::version() reads from the bundle that the environment variable
 * TAVRIN_BUNDLE_DIR names. Each parameterised case fills a temporary folder, with or without an
 * Info.plist, points the variable at it and compares the answer. The fixture's destructor then
 * points the variable back at TAVRIN_TEST_BUNDLE_DIR, which the last test depends on because it
 * sets nothing itself.
 */
#include "system/AppInfo.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct VersionCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // The body of Info.plist's top dictionary; nullptr for a bundle without Info.plist.
    const char* entries;
    const char* version;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// struct's raw bytes.
void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.name;
}

class AppInfoTest : public ::testing::TestWithParam<VersionCase> {
protected:
    // The environment belongs to the whole process, and the test's temporary folder is already
    // deleted when this runs.
    ~AppInfoTest() override { qputenv("TAVRIN_BUNDLE_DIR", TAVRIN_TEST_BUNDLE_DIR); }
};

TEST_P(AppInfoTest, VersionIsTheShortVersionStringWhenItIsAString) {
    const VersionCase& c = GetParam();
    QTemporaryDir bundle;
    ASSERT_TRUE(bundle.isValid());
    // A null body leaves the folder empty, so NoInfoPlist tests a missing file while Absent tests
    // a missing key.
    if (c.entries != nullptr) {
        QFile info(bundle.filePath("Info.plist"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<plist version=\"1.0\">\n<dict>\n") +
                   c.entries + "</dict>\n</plist>\n");
    }
    qputenv("TAVRIN_BUNDLE_DIR", QFile::encodeName(bundle.path()));
    EXPECT_EQ(AppInfo::version(), QString::fromUtf8(c.version));
}

INSTANTIATE_TEST_SUITE_P(
    InfoDictionaries, AppInfoTest,
    ::testing::Values(
        VersionCase{"String",
                    "<key>CFBundleShortVersionString</key><string>1.2</string>"
                    "<key>CFBundleVersion</key><string>7</string>",
                    "1.2"},
        VersionCase{"BesideOtherTypes",
                    "<key>LSUIElement</key><true/>"
                    "<key>CFBundleShortVersionString</key><string>2.0 beta</string>"
                    "<key>CFBundleVersion</key><integer>7</integer>",
                    "2.0 beta"},
        VersionCase{"Real", "<key>CFBundleShortVersionString</key><real>1.2</real>", ""},
        VersionCase{"Integer", "<key>CFBundleShortVersionString</key><integer>3</integer>", ""},
        VersionCase{"Array",
                    "<key>CFBundleShortVersionString</key><array><string>1.2</string></array>", ""},
        VersionCase{"Absent", "<key>CFBundleVersion</key><string>7</string>", ""},
        VersionCase{"NoInfoPlist", nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppInfoBuiltBundleTest, VersionIsTheProjectVersion) {
    EXPECT_EQ(AppInfo::version(), TAVRIN_TEST_VERSION);
}

} // namespace
