/*
 * Checks how the interface language is chosen, stored, announced and applied to text lookups. The
 * fixture writes one small English table for the whole suite and points TAVRIN_BUNDLE_DIR at it
 * before each of its tests. A test arranges the environment or bundle it needs first, then calls
 * setChoice and looks at the code, the locale, the texts and the settings. Lang::shared() and the
 * settings are common to the tests, so the fixture goes back to the system choice afterwards.
 */
#include "lang/Lang.h"
#include "lang/AppLanguage.h"
#include "lang/Localize.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "tests/ScopedEnv.h"
#include "tests/UnwritableSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A bundle with an English table whose keys are stored in decomposed form.
class LangTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the fixture. The file is flushed and closed on leaving
    // this function, so the tests find the table complete.
    static void SetUpTestSuite() {
        bundle = std::make_unique<QTemporaryDir>();
        QDir(bundle->path()).mkpath("en.lproj");
        QFile file(bundle->path() + "/en.lproj/Localizable.strings");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // In this form "ó" is an "o" followed by a combining accent, while the lookups pass the
        // text as typed below. They meet only if the two forms are brought together. The "#one"
        // entry is stored as typed, so the counted lookups cover both ways.
        const QString decomposed =
            QStringLiteral("Đóng tất cả %d ghim?").normalized(QString::NormalizationForm_D);
        QString text;
        text += "/* close all */\n\"" + decomposed + "\" = \"Close all %d pins?\";\n";
        // The "#one" suffix marks the wording for a count of exactly 1; the entry without it
        // serves the other counts.
        text += "\"Đóng tất cả %d ghim?#one\" = \"Close the only pin (%d)?\";\n";
        text += "\"Theo hệ thống\" = \"System\";\n";
        text += "\"Giới thiệu %@ %d\" = \"About %@ %d\";\n";
        text += "\"Chỉ có số %d\" = \"Only %d\";\n";
        file.write(text.toUtf8());
    }
    // Deletes the folder when the suite ends instead of leaving it to the destruction of statics
    // at exit.
    static void TearDownTestSuite() { bundle.reset(); }

    // Set again for each test, since some of them point the variable at a folder of their own.
    void SetUp() override { qputenv("TAVRIN_BUNDLE_DIR", QFile::encodeName(bundle->path())); }
    void TearDown() override {
        // This also stores "system" and drops the AppleLanguages override, so the next test starts
        // without a language picked by this one.
        Lang::shared().setChoice(AppLanguage::system);
        qputenv("TAVRIN_BUNDLE_DIR", TAVRIN_TEST_BUNDLE_DIR);
    }

    static inline std::unique_ptr<QTemporaryDir> bundle;
};

TEST(AppLanguageTest, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(AppLanguages::allCases.size(), 3u);
    for (const AppLanguage language : AppLanguages::allCases)
        EXPECT_EQ(AppLanguages::fromRawValue(AppLanguages::rawValue(language)), language);
    // Near misses: the raw value is not trimmed, not folded to lower case and not cut at its
    // region.
    for (const char* raw : {"VI", "english", "System", "", " vi", "en-US"})
        EXPECT_FALSE(AppLanguages::fromRawValue(QString::fromUtf8(raw))) << raw;
}

TEST(LangSystemCode, OnlyTheFirstPreferredLanguageCounts) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* code;
    };
    // LANGUAGE is asked first, then LC_ALL, LC_MESSAGES and LANG; an empty LANGUAGE is passed
    // over. The first language found decides alone: "en_GB:vi_VN" gives "en", and "fr_FR" gives
    // "en" even with a Vietnamese LANG, because a language other than the two does not hand over
    // to the next one. "C", "POSIX" and no value at all give "en" as well.
    const Case cases[] = {
        {"vi_VN", nullptr, nullptr, "en_US.UTF-8", "vi"},
        {"en_GB:vi_VN", nullptr, nullptr, nullptr, "en"},
        {"fr_FR", nullptr, nullptr, "vi_VN.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "vi_VN.UTF-8", "vi"},
        {nullptr, "vi", "en_US", "en_US", "vi"},
        {nullptr, nullptr, "vi_VN", "en_US", "vi"},
        {"", nullptr, nullptr, "vi", "vi"},
        {nullptr, nullptr, nullptr, nullptr, "en"},
        {nullptr, "C", nullptr, "vi_VN", "en"},
        {nullptr, nullptr, nullptr, "POSIX", "en"},
        {"de_DE", nullptr, nullptr, nullptr, "en"},
    };
    for (const Case& c : cases) {
        // The four variables are named in every round, so the language of the machine running the
        // test does not decide a case.
        ScopedEnv env{{"LANGUAGE", c.language},
                      {"LC_ALL", c.lcAll},
                      {"LC_MESSAGES", c.lcMessages},
                      {"LANG", c.lang}};
        EXPECT_EQ(Lang::systemCode(), QString::fromUtf8(c.code))
            << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(LangStoredChoice, OnlyExactRawValuesAreTaken) {
    const std::pair<const char*, AppLanguage> cases[] = {
        {"vi", AppLanguage::vi},          {"en", AppLanguage::en},
        {"system", AppLanguage::system},  {"VI", AppLanguage::system},
        {"english", AppLanguage::system}, {"", AppLanguage::system}};
    for (const auto& [stored, expected] : cases) {
        // Written through Settings rather than setChoice, to store texts that are no raw value.
        // Those read back as system, and so does a missing entry.
        Settings::set("TavLanguage", QString::fromUtf8(stored));
        EXPECT_EQ(Lang::storedChoice(), expected) << stored;
    }
    Settings::remove("TavLanguage");
    EXPECT_EQ(Lang::storedChoice(), AppLanguage::system);
}

TEST_F(LangTest, SystemVietnameseUsesKeysAsTexts) {
    ScopedEnv env{{"LANGUAGE", "vi_VN"}};
    Lang::shared().setChoice(AppLanguage::system);
    EXPECT_EQ(Lang::shared().code(), "vi");
    // The fixture's bundle has no Vietnamese table, so the lookup falls back to the key, which is
    // itself the Vietnamese text.
    EXPECT_EQ(L("Theo hệ thống"), "Theo hệ thống");
    EXPECT_EQ(Lang::shared().locale().name(), "vi_VN");
    EXPECT_EQ(LN("Đóng tất cả %d ghim?", 1), "Đóng tất cả 1 ghim?");
    // Following the system leaves no override behind; the platform's own order of languages stays
    // in force.
    EXPECT_FALSE(Settings::stringList("AppleLanguages"));
}

TEST_F(LangTest, ChoicePersistsAndWritesThePlatformOverride) {
    ScopedEnv env{{"LANGUAGE", "vi_VN"}};
    Lang& lang = Lang::shared();
    lang.setChoice(AppLanguage::en);
    EXPECT_EQ(Settings::string("TavLanguage"), "en");
    EXPECT_EQ(Settings::stringList("AppleLanguages"), QStringList{"en"});
    EXPECT_EQ(lang.code(), "en");
    EXPECT_EQ(lang.locale().name(), "en_US");
    lang.setChoice(AppLanguage::vi);
    EXPECT_EQ(Settings::string("TavLanguage"), "vi");
    EXPECT_EQ(Settings::stringList("AppleLanguages"), QStringList{"vi"});
    // Going back to system is stored by name, but the override is removed rather than set to a
    // list.
    lang.setChoice(AppLanguage::system);
    EXPECT_EQ(Settings::string("TavLanguage"), "system");
    EXPECT_FALSE(Settings::stringList("AppleLanguages"));
}

TEST_F(LangTest, LookupMatchesDecomposedKeysAndCountedForms) {
    Lang::shared().setChoice(AppLanguage::en);
    EXPECT_EQ(L("Theo hệ thống"), "System");
    EXPECT_EQ(AppLanguages::title(AppLanguage::system), "System");
    // The two languages are titled in their own words whatever the current one is; the title of
    // the system choice goes through the table.
    EXPECT_EQ(AppLanguages::title(AppLanguage::vi), "Tiếng Việt");
    EXPECT_EQ(AppLanguages::title(AppLanguage::en), "English");
    EXPECT_EQ(L("Không có trong bảng"), "Không có trong bảng");
    EXPECT_EQ(L("Giới thiệu %@ %d", QStringLiteral("Tavrin"), 3), "About Tavrin 3");

    // Only 1 takes the "#one" wording; 0 and -1 take the general one. The 12345 case shows that
    // the number is written without the grouping an English locale would add.
    const std::pair<qint64, const char*> counted[] = {{1, "Close the only pin (1)?"},
                                                      {0, "Close all 0 pins?"},
                                                      {2, "Close all 2 pins?"},
                                                      {12345, "Close all 12345 pins?"},
                                                      {-1, "Close all -1 pins?"}};
    for (const auto& [count, expected] : counted)
        EXPECT_EQ(LN("Đóng tất cả %d ghim?", count), expected) << count;
    // Without a "#one" entry the general entry takes the count.
    EXPECT_EQ(LN("Chỉ có số %d", 1), "Only 1");

    // The same count now gives the general wording, as the singular form belongs to the English
    // table.
    Lang::shared().setChoice(AppLanguage::vi);
    EXPECT_EQ(AppLanguages::title(AppLanguage::system), "Theo hệ thống");
    EXPECT_EQ(LN("Đóng tất cả %d ghim?", 1), "Đóng tất cả 1 ghim?");
}

TEST_F(LangTest, EnglishWithoutATableShowsVietnameseWithEnglishLocale) {
    QTemporaryDir empty;
    qputenv("TAVRIN_BUNDLE_DIR", QFile::encodeName(empty.path()));
    Lang::shared().setChoice(AppLanguage::en);
    // The code and the locale follow the choice even without a table; only the texts fall back to
    // their keys.
    EXPECT_EQ(Lang::shared().code(), "en");
    EXPECT_EQ(L("Theo hệ thống"), "Theo hệ thống");
    EXPECT_EQ(Lang::shared().locale().name(), "en_US");
}

TEST_F(LangTest, MalformedTableGivesAnEmptyTable) {
    QTemporaryDir broken;
    QDir(broken.path()).mkpath("en.lproj");
    QFile file(broken.path() + "/en.lproj/Localizable.strings");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first entry is complete and the second breaks off. The lookup below expects the key
    // back, so an error anywhere discards the entries read before it.
    file.write("\"Theo hệ thống\" = \"System\";\n\"unterminated = ");
    // Flushes the buffered text to disk while the QFile object is still alive, before the table is
    // looked up.
    file.close();
    qputenv("TAVRIN_BUNDLE_DIR", QFile::encodeName(broken.path()));
    Lang::shared().setChoice(AppLanguage::en);
    EXPECT_EQ(L("Theo hệ thống"), "Theo hệ thống");
}

TEST_F(LangTest, SubscribersGetTheCurrentValueThenEachAssignmentBeforeItIsStored) {
    Lang& lang = Lang::shared();
    lang.setChoice(AppLanguage::vi);
    QObject context;
    std::vector<std::pair<AppLanguage, AppLanguage>> seen; // delivered, stored at that moment
    // Subscribing calls back at once, hence one entry before any change. The callback writes to a
    // local vector, so it must end with its context: TearDown calls setChoice again after both are
    // gone.
    lang.subscribe(&context, [&](AppLanguage value) { seen.emplace_back(value, lang.choice()); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, AppLanguage::vi);

    lang.setChoice(AppLanguage::en);
    lang.setChoice(AppLanguage::en); // the same value notifies again
    ASSERT_EQ(seen.size(), 3u);
    // The first assignment delivers en while choice() still answers vi; the second finds en
    // already stored. A subscriber must therefore use the value it is handed, not ask choice().
    EXPECT_EQ(seen[1], std::pair(AppLanguage::en, AppLanguage::vi));
    EXPECT_EQ(seen[2], std::pair(AppLanguage::en, AppLanguage::en));

    // The subscription ends with its context.
    {
        QObject shortLived;
        int calls = 0;
        lang.subscribe(&shortLived, [&](AppLanguage) { ++calls; });
        EXPECT_EQ(calls, 1);
    }
    // The callback bound to shortLived would count into a variable that no longer exists. The
    // remaining one adds the fourth entry, after the initial call and the two assignments of en.
    lang.setChoice(AppLanguage::vi);
    EXPECT_EQ(seen.size(), 4u);
}

// The alerts shown since the last call.
std::vector<Dialogs::Alert> alertsShown() {
    // Delivers what is waiting in the event queue first, so an alert posted for later is counted
    // too.
    QCoreApplication::sendPostedEvents();
    std::vector<Dialogs::Alert> alerts;
    for (const Dialogs::Shown& shown : Dialogs::takeShown()) {
        // Other kinds of dialog are taken from the list as well and dropped.
        if (const auto* alert = std::get_if<Dialogs::Alert>(&shown))
            alerts.push_back(*alert);
    }
    return alerts;
}

TEST_F(LangTest, AChoiceThatCannotBeStoredIsToldOnceAndStillApplies) {
    ScopedEnv env{{"LANGUAGE", "vi_VN"}};
    Lang& lang = Lang::shared();
    lang.setChoice(AppLanguage::vi);
    EXPECT_TRUE(alertsShown().empty()) << "a choice that is stored says nothing";
    {
        const UnwritableSettings unwritable;
        lang.setChoice(AppLanguage::en);
        EXPECT_EQ(lang.code(), "en") << "for the rest of the run";
        const std::vector<Dialogs::Alert> alerts = alertsShown();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, L("Chưa lưu được lựa chọn"));
        EXPECT_TRUE(alerts[0].detail.contains(Settings::filePath()))
            << alerts[0].detail.toStdString();
        // A second failure in a row stays silent. The stored choice further down, made once the
        // settings can be written again, is what arms the alert anew.
        lang.setChoice(AppLanguage::system);
        EXPECT_TRUE(alertsShown().empty()) << "told once";
    }

    // Once a choice is stored again, a new failure is news again.
    lang.setChoice(AppLanguage::vi);
    EXPECT_TRUE(alertsShown().empty());
    // Goes out of scope before TearDown runs, so the return to the system choice can be stored.
    const UnwritableSettings unwritable;
    lang.setChoice(AppLanguage::en);
    EXPECT_EQ(alertsShown().size(), 1u);
}

TEST_F(LangTest, ShippedEnglishTableCoversTheCountedMessage) {
    qputenv("TAVRIN_BUNDLE_DIR", TAVRIN_TEST_BUNDLE_DIR);
    Lang::shared().setChoice(AppLanguage::en);
    EXPECT_NE(LN("Đóng tất cả %d ghim?", 1), LN("Đóng tất cả %d ghim?", 2));
    EXPECT_TRUE(LN("Đóng tất cả %d ghim?", 2).contains("2"));
    EXPECT_NE(L("Theo hệ thống"), "Theo hệ thống");
}

} // namespace
