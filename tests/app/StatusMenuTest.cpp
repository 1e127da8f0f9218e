/*
 * Checks the tray menu against a running PinApp: what it lists, what its items do and what the
 * user is told where there is no tray. The fixture starts the app over fake hot keys, builds the
 * StatusMenu on it and reads the menu as lines of text, so a test compares whole menus. Changes to
 * pins, shortcuts or language reach the menu on a later turn of the event loop, hence the turn()
 * between a change and a reading without opening. Dialogs are answered from a queue filled
 * beforehand and collected with takeShown(). Settings, login entry and language outlive a test, so
 * they are reset before and after each one.
 */
#include "app/StatusMenu.h"
#include "app/AboutWindow.h"
#include "app/PinApp.h"
#include "base/Image.h"
#include "files/FileSystem.h"
#include "lang/Lang.h"
#include "lang/Localize.h"
#include "pins/PinWindow.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/WindowSystem.h"
#include "store/PinStore.h"
#include "system/AppInfo.h"
#include "system/LoginItem.h"
#include "system/ShortcutText.h"
#include "tests/FakeHotKeyGrabber.h"
#include "tests/ScopedEnv.h"
#include "tests/TestStore.h"
#include "tests/app/TavrinOverFakeKeys.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// One line per item shown: its title, then "[Ctrl+Alt+P]" for a shortcut, " (on)"/" (off)" for
// a checkable one and " >" for a submenu; separators read "---".
QStringList describe(const QMenu* menu) {
    QStringList lines;
    for (const QAction* item : menu->actions()) {
        // Items that do not apply are hidden and stay in the menu, so actions() lists more than
        // the user sees.
        if (!item->isVisible())
            continue;
        if (item->isSeparator()) {
            lines << QStringLiteral("---");
            continue;
        }
        QString line = item->text();
        if (!item->shortcut().isEmpty())
            line += QStringLiteral(" [%1]").arg(item->shortcut().toString());
        if (item->isCheckable())
            line += item->isChecked() ? QStringLiteral(" (on)") : QStringLiteral(" (off)");
        if (item->menu())
            line += QStringLiteral(" >");
        lines << line;
    }
    return lines;
}

// Finds hidden items too, and gives the first match or nullptr. Titles are compared exactly, so
// the caller needs the one of the current language, with its count where it has one.
QAction* itemTitled(const QMenu* menu, const QString& title) {
    for (QAction* item : menu->actions()) {
        if (item->text() == title)
            return item;
    }
    return nullptr;
}

void forgetShortcuts() {
    for (const Action action : Shortcuts::actions)
        Settings::remove(Shortcuts::settingsKey(action));
    // This key is not a choice of the user but is kept beside them; left in place, it would carry
    // over from one start to the next.
    Settings::remove("shortcuts/toldHeldElsewhere");
}

// The tray over a controller whose hot keys come from a fake system that gives out every
// combination no other program holds.
class StatusMenuTest : public ::testing::Test, public TavrinOverFakeKeys {
protected:
    // Everything the app may read at its start is put in place before start(), which therefore
    // comes last.
    void SetUp() override {
        clearStoreFolder();
        Settings::set("welcomed", true);
        forgetShortcuts();
        // An empty result means success; otherwise LoginItem::set() hands back what went wrong.
        EXPECT_EQ(LoginItem::set(false), std::nullopt);
        Lang::shared().setChoice(AppLanguage::system);
        start();
    }
    void TearDown() override {
        stop();
        EXPECT_EQ(LoginItem::set(false), std::nullopt);
        Lang::shared().setChoice(AppLanguage::system);
        forgetShortcuts();
        // An answer left over means that a dialog the test counted on did not come. The alerts
        // still recorded are then dropped, so the next test starts with none.
        EXPECT_FALSE(Dialogs::hasQueuedAnswers());
        Dialogs::takeShown();
    }

    // Starts Tavrin anew, its tray first; `heldElsewhere` are the combinations other programs
    // hold.
    void start(std::set<int> heldElsewhere = {}) {
        // The callback builds the tray as soon as the app exists, so the tray is there for what
        // the app does next.
        TavrinOverFakeKeys::start(std::move(heldElsewhere), [this](PinApp& started) {
            tray = std::make_unique<StatusMenu>(started);
            tray->show();
        });
        turn();
    }
    // The tray holds on to the app, so it must go before the base class ends it. As an override
    // this also holds when the base class itself calls stop().
    void stop() override {
        tray.reset();
        TavrinOverFakeKeys::stop();
    }

    // The menu as the tray shows it when it opens.
    QStringList opened() {
        // No menu really opens offscreen; sending the signal by hand sets off the same refresh.
        emit tray->menu()->aboutToShow();
        return describe(tray->menu());
    }

    std::unique_ptr<StatusMenu> tray;
};

TEST_F(StatusMenuTest, ItemsFollowThePinsAndTheirStates) {
    const QString version = AppInfo::version();
    const QStringList head = {"Ghim ảnh vừa copy [Ctrl+Alt+P]", "Ghim vùng màn hình [Ctrl+Alt+S]",
                              "Ghim ảnh từ file…", "Ghi chú nổi mới [Ctrl+Alt+T]", "---"};
    const QStringList tail = {"Mở cùng máy (off)", "Phím tắt…", "Ngôn ngữ >",
                              "Giới thiệu Tavrin " + version, "Thoát Tavrin"};
    EXPECT_EQ(opened(), head + tail) << "no pins: a single separator; no update feed, no check";

    app->newNote();
    app->newNote();
    app->newNote();
    EXPECT_EQ(opened(),
              (head +
               QStringList{"Ẩn tất cả ghim", "Chọn ghim kế tiếp", "Đóng tất cả ghim (3)", "---"} +
               tail));

    // One of three pins is enough to bring the item that ends click-through for them all.
    app->pins()[1]->setClickThrough(true);
    EXPECT_EQ(opened(),
              (head +
               QStringList{"Ẩn tất cả ghim", "Chọn ghim kế tiếp", "Tắt bấm xuyên qua cho mọi ghim",
                           "Đóng tất cả ghim (3)", "---"} +
               tail));

    // With click-through off and the pins hidden, two items go: the one that ends click-through
    // and the one that focuses the next pin.
    app->disableClickThrough();
    app->toggleHidden();
    EXPECT_EQ(opened(),
              (head + QStringList{"Hiện tất cả ghim", "Đóng tất cả ghim (3)", "---"} + tail))
        << "hidden pins still count";

    // closeAll() asks first, so the answer has to be queued before the call.
    Dialogs::queueAnswer(Dialogs::Answer::first);
    app->closeAll();
    turn();
    EXPECT_EQ(opened(), (head + QStringList{"Mở lại 3 ghim vừa đóng", "---"} + tail))
        << "closed pins can come back, all three together";
    app->newNote();
    EXPECT_EQ(opened()[5], "Hiện tất cả ghim") << "the hidden flag outlives the pins";
    EXPECT_EQ(opened()[6], "Đóng tất cả ghim (1)") << "no pin to focus while they are hidden";
    EXPECT_EQ(opened()[7], "Mở lại 3 ghim vừa đóng");
}

TEST_F(StatusMenuTest, ReopeningBringsBackTheLastClosingUntilNoneIsLeft) {
    app->newNote(QStringLiteral("first"));
    app->newNote(QStringLiteral("second"));
    app->pins()[1]->closePin();
    turn();
    // Looked up without opened(), so the item must have been brought up to date by the closing
    // alone.
    QAction* reopen = itemTitled(tray->menu(), "Mở lại 1 ghim vừa đóng");
    ASSERT_TRUE(reopen) << "kept current without being opened";
    reopen->trigger();
    turn();
    ASSERT_EQ(app->pins().size(), 2u);
    // The note is back with its text and in its old place, second in the list.
    EXPECT_EQ(app->pins()[1]->noteText(), "second");
    EXPECT_FALSE(opened().contains("Mở lại 1 ghim vừa đóng"));

    // In English a single pin is named without a number, while the Vietnamese title carries the 1.
    // Larger counts show the number in both.
    Lang::shared().setChoice(AppLanguage::en);
    app->pins()[0]->closePin();
    turn();
    EXPECT_TRUE(opened().contains("Reopen Closed Pin"));

    // A close-all comes back whole, and the item says how many.
    app->newNote(QStringLiteral("third"));
    ASSERT_EQ(app->pins().size(), 2u);
    Dialogs::queueAnswer(Dialogs::Answer::first);
    // Closings are kept as groups, and the latest comes back first. By now "second" has been
    // closed alone or remains open beside "third": here "first" went alone, then "second" and
    // "third" go together. Reopening brings those two back, and the item falls to the single
    // closing of "first".
    app->closeAll();
    turn();
    EXPECT_TRUE(opened().contains("Reopen 2 Closed Pins")) << opened().join('\n').toStdString();
    itemTitled(tray->menu(), "Reopen 2 Closed Pins")->trigger();
    turn();
    EXPECT_EQ(app->pins().size(), 2u);
    EXPECT_TRUE(opened().contains("Reopen Closed Pin")) << "the one closed before";
}

TEST_F(StatusMenuTest, MenuIsKeptCurrentWithoutBeingOpened) {
    // Trays that never announce an opening still show the current state.
    app->newNote();
    turn();
    EXPECT_TRUE(describe(tray->menu()).contains("Đóng tất cả ghim (1)"));
    app->pins()[0]->setClickThrough(true);
    turn();
    EXPECT_TRUE(describe(tray->menu()).contains("Tắt bấm xuyên qua cho mọi ghim"));
    app->pins()[0]->close();
    turn();
    EXPECT_FALSE(describe(tray->menu()).contains("Đóng tất cả ghim (1)"));

    QAction* english = nullptr;
    // The language is found by the code in the item's data, which does not depend on how its title
    // is written.
    for (QAction* item : itemTitled(tray->menu(), "Ngôn ngữ")->menu()->actions()) {
        if (item->data() == "en")
            english = item;
    }
    ASSERT_TRUE(english);
    english->trigger();
    turn();
    // describe() without opened(): the titles have changed from the choice alone.
    const QStringList shown = describe(tray->menu());
    const QString version = AppInfo::version();
    EXPECT_TRUE(shown.contains("Language >")) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.contains("About Tavrin " + version));
    EXPECT_TRUE(shown.contains("Quit Tavrin"));
}

TEST_F(StatusMenuTest, OpeningAgainAndAgainKeepsOneLanguageSubmenu) {
    for (int i = 0; i < 5; ++i)
        opened();
    turn();
    // Only direct children count. A refresh that built a new submenu each time would leave six or
    // so here instead of one.
    EXPECT_EQ(tray->menu()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(StatusMenuTest, LanguageSubmenuMarksTheChoiceAndIgnoresStrangeItems) {
    const struct {
        AppLanguage choice;
        QStringList items;
    } cases[] = {
        {AppLanguage::system, {"Theo hệ thống (on)", "Tiếng Việt (off)", "English (off)"}},
        {AppLanguage::vi, {"Theo hệ thống (off)", "Tiếng Việt (on)", "English (off)"}},
    };
    for (const auto& c : cases) {
        Lang::shared().setChoice(c.choice);
        turn();
        const QMenu* languages = itemTitled(tray->menu(), "Ngôn ngữ")->menu();
        ASSERT_TRUE(languages);
        EXPECT_EQ(describe(languages), c.items);
        QStringList raw;
        for (const QAction* item : languages->actions()) {
            raw << item->data().toString();
            ASSERT_TRUE(item->actionGroup()) << "a radio item";
            // One exclusive group for all three items is what keeps a single language marked.
            EXPECT_TRUE(item->actionGroup()->isExclusive());
            EXPECT_EQ(item->actionGroup(), languages->actions()[0]->actionGroup());
        }
        // The data holds these codes, the form in which setLanguage() gets the choice from the
        // item.
        EXPECT_EQ(raw, (QStringList{"system", "vi", "en"}));
    }

    QAction strange;
    // No data, a number, a language that is not offered and a known code in capitals: each must
    // leave the choice as it was.
    for (const QVariant& data : {QVariant(), QVariant(2), QVariant(QStringLiteral("fr")),
                                 QVariant(QStringLiteral("EN"))}) {
        strange.setData(data);
        tray->setLanguage(&strange);
        EXPECT_EQ(Lang::shared().choice(), AppLanguage::vi) << data.toString().toStdString();
    }
    // A null action is accepted as well and changes nothing.
    tray->setLanguage(nullptr);
    EXPECT_EQ(Lang::shared().choice(), AppLanguage::vi);
}

TEST_F(StatusMenuTest, LaunchAtLoginFollowsTheEntryAndReportsFailure) {
    tray->toggleLogin();
    EXPECT_TRUE(LoginItem::isEnabled());
    EXPECT_EQ(opened()[5], "Mở cùng máy (on)");
    tray->toggleLogin();
    EXPECT_FALSE(LoginItem::isEnabled());
    EXPECT_EQ(opened()[5], "Mở cùng máy (off)");
    EXPECT_TRUE(Dialogs::takeShown().empty());

    // A file where the autostart folder belongs makes switching on fail.
    const QString folder = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("autostart");
    // The earlier switching on may have left a folder here, and a file cannot take its place until
    // it is gone.
    QDir(folder).removeRecursively();
    // A false result means the file was written, as writeDirectly() gives something back only on
    // failure.
    ASSERT_FALSE(FileSystem::writeDirectly(folder, "in the way"));
    Dialogs::queueAnswer(Dialogs::Answer::first);
    tray->toggleLogin();
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    // std::get throws if the dialog shown was not an alert, which fails the test as well.
    const QString text = std::get<Dialogs::Alert>(shown[0]).detail;
    EXPECT_TRUE(text.startsWith("Không bật được mở cùng máy: ")) << text.toStdString();
    // Longer than the fixed opening, so a reason must follow it.
    EXPECT_GT(text.size(), QStringLiteral("Không bật được mở cùng máy: ").size());
    EXPECT_EQ(opened()[5], "Mở cùng máy (off)");
    // The path has to be free again for TearDown and the tests after it, which use the same
    // folder.
    QFile::remove(folder);
}

TEST_F(StatusMenuTest, QuittingKeepsEveryPinAndItsFile) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    app->newNote(QStringLiteral("keep me"));
    app->pinImage(Image(picture));
    turn();
    // Waits for the saves, so that the index read next is complete and a later difference can only
    // come from quitting.
    ASSERT_TRUE(app->flushSaves());
    // An index that cannot be read counts as empty here, but the comparison after quitting sets it
    // against std::nullopt, which differs from an empty array. A missing index therefore fails the
    // test.
    const QByteArray index = FileSystem::readAll(PinStore::indexPath()).value_or(QByteArray());
    // The note was made first, so the picture is the second pin.
    const QString file = PinStore::imagePath(app->pins()[1]->record().id);
    ASSERT_TRUE(QFile::exists(file));

    QAction* quit = itemTitled(tray->menu(), "Thoát Tavrin");
    ASSERT_TRUE(quit);
    // Quitting ends the running event loop without closing a pin.
    QTimer::singleShot(0, quit, &QAction::trigger);
    EXPECT_EQ(QApplication::exec(), 0);
    turn();
    EXPECT_EQ(app->pins().size(), 2u);
    EXPECT_EQ(FileSystem::readAll(PinStore::indexPath()), index);
    EXPECT_TRUE(QFile::exists(file));
}

// The alerts whose text starts with `start` that were shown until the tray said there was no
// tray and then looked for one `looksAfter` times more, at the slower pace that follows.
std::vector<QString> alertsUntilLooked(const StatusMenu& tray, const QString& start,
                                       int looksAfter) {
    std::vector<QString> found;
    // takeShown() empties the record, so a pass sees just the alerts that came since the last one.
    // Matches are added to `found`, where a second telling would show; other dialogs are dropped.
    const auto take = [&found, &start] {
        for (const Dialogs::Shown& shown : Dialogs::takeShown()) {
            if (const auto* alert = std::get_if<Dialogs::Alert>(&shown);
                alert && alert->detail.startsWith(start))
                found.push_back(alert->detail);
        }
    };
    if (!QTest::qWaitFor(
            [&] {
                take();
                return !found.empty();
            },
            10000))
        return found;
    // The count at the time of the message is the starting point. Told at look 30 with
    // `looksAfter` 10, the function waits for look 40.
    const int looksWhenTold = tray.trayLooks();
    // The result is dropped because the next line checks the same condition and can explain a
    // failure.
    static_cast<void>(
        QTest::qWaitFor([&] { return tray.trayLooks() >= looksWhenTold + looksAfter; }, 10000));
    EXPECT_GE(tray.trayLooks(), looksWhenTold + looksAfter) << "the tray went on being looked for";
    // The second wait does not collect, so a repeated alert would still be in the record and is
    // picked up here.
    take();
    return found;
}

TEST(StatusItemTest, WithoutATrayTheUserIsToldOnceAndTavrinStays) {
    // The offscreen platform has no tray at all.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    Settings::set("welcomed", true);
    // Built without the fixture and its fake keys; the second argument reports an empty screen
    // layout.
    PinApp app(WindowSystem::create(), [] { return ScreenFrames::Layout(); });
    StatusMenu tray(app);
    // Short times keep the test quick: thirty looks or so fit into the wait. They are set before
    // show(), so they hold from the first look.
    tray.setTrayWaitLimit(std::chrono::milliseconds(300));
    tray.setTrayLookInterval(std::chrono::milliseconds(10));
    tray.show();
    app.launch();
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "nothing is said before the wait is over";

    const std::vector<QString> told = alertsUntilLooked(tray, "Không tìm thấy khay hệ thống", 10);
    ASSERT_EQ(told.size(), 1u) << "said once, however long the tray stays away";
    // The offscreen platform has no key grabs either: only the command lines are offered.
    EXPECT_EQ(told[0].split('\n').mid(1),
              (QStringList{"tavrin --pin-clipboard: ghim ảnh vừa copy",
                           "tavrin --pin-area: ghim vùng màn hình",
                           "tavrin --new-note: mở ghi chú nổi mới",
                           "tavrin --menu: mở menu Tavrin (các việc khác, cả Thoát)"}));
    // The icon stays hidden while there is no tray for it.
    EXPECT_FALSE(tray.trayIcon()->isVisible());
}

TEST_F(StatusMenuTest, WithoutATrayTheMessageNamesWhatWorks) {
    struct Case {
        const char* name;
        // Key combinations as the integers of toCombined(), the form in which the fake system
        // compares them.
        std::set<int> heldElsewhere;
        const char* waylandDisplay;
        AppLanguage language;
        // Empty means nothing is stored and the default applies.
        std::optional<QKeyCombination> pinClipboardKeys; // chosen by the user
        QStringList lines;                               // after the first
    };
    // A combination is named only if Tavrin holds it; the command line is offered in every case.
    // Under Wayland no combination is in force, so the lines match those of a system without key
    // grabs.
    const std::vector<Case> cases = {
        {"both in force",
         {},
         nullptr,
         AppLanguage::vi,
         std::nullopt,
         {"Ctrl+Alt+P hoặc tavrin --pin-clipboard: ghim ảnh vừa copy",
          "Ctrl+Alt+S hoặc tavrin --pin-area: ghim vùng màn hình",
          "Ctrl+Alt+T hoặc tavrin --new-note: mở ghi chú nổi mới",
          "Ctrl+Alt+M hoặc tavrin --menu: mở menu Tavrin (các việc khác, cả Thoát)"}},
        // The menu is the only way to everything else, Quit too.
        {"Ctrl+Alt+M held elsewhere",
         {GlobalHotKey::openMenuKeys.toCombined()},
         nullptr,
         AppLanguage::vi,
         std::nullopt,
         {"Ctrl+Alt+P hoặc tavrin --pin-clipboard: ghim ảnh vừa copy",
          "Ctrl+Alt+S hoặc tavrin --pin-area: ghim vùng màn hình",
          "Ctrl+Alt+T hoặc tavrin --new-note: mở ghi chú nổi mới",
          "tavrin --menu: mở menu Tavrin (các việc khác, cả Thoát)"}},
        {"Ctrl+Alt+T held elsewhere",
         {GlobalHotKey::newNoteKeys.toCombined()},
         nullptr,
         AppLanguage::vi,
         std::nullopt,
         {"Ctrl+Alt+P hoặc tavrin --pin-clipboard: ghim ảnh vừa copy",
          "Ctrl+Alt+S hoặc tavrin --pin-area: ghim vùng màn hình",
          "tavrin --new-note: mở ghi chú nổi mới",
          "Ctrl+Alt+M hoặc tavrin --menu: mở menu Tavrin (các việc khác, cả Thoát)"}},
        {"Wayland",
         {},
         "wayland-0",
         AppLanguage::vi,
         std::nullopt,
         {"tavrin --pin-clipboard: ghim ảnh vừa copy", "tavrin --pin-area: ghim vùng màn hình",
          "tavrin --new-note: mở ghi chú nổi mới",
          "tavrin --menu: mở menu Tavrin (các việc khác, cả Thoát)"}},
        {"another combination, in English",
         {},
         nullptr,
         AppLanguage::en,
         QKeyCombination(Qt::META | Qt::SHIFT, Qt::Key_V),
         {"Super+Shift+V or tavrin --pin-clipboard: pin the copied image",
          "Ctrl+Alt+S or tavrin --pin-area: pin an area of the screen",
          "Ctrl+Alt+T or tavrin --new-note: open a new floating note",
          "Ctrl+Alt+M or tavrin --menu: open Tavrin's menu (everything else, Quit too)"}},
    };
    for (const Case& c : cases) {
        // Must be set before start(), which decides by the session whether keys can be held.
        // XDG_SESSION_TYPE is cleared so that the machine running the tests does not sway the
        // case, and both variables return at the end of the pass.
        const ScopedEnv env{{"WAYLAND_DISPLAY", c.waylandDisplay}, {"XDG_SESSION_TYPE", nullptr}};
        Lang::shared().setChoice(c.language);
        forgetShortcuts();
        // Stored after the reset and before the start, so the app finds it as a choice made
        // earlier.
        if (c.pinClipboardKeys)
            Settings::set(Shortcuts::settingsKey(Action::pinClipboard),
                          ShortcutText::setting(*c.pinClipboardKeys));
        start(c.heldElsewhere);
        tray->setTrayWaitLimit(std::chrono::milliseconds(0));
        tray->setTrayLookInterval(std::chrono::milliseconds(10));
        // start() has already shown the tray with its usual limit; showing it again makes the
        // limit of zero count, and the message comes without a wait.
        tray->show();
        const QString first = c.language == AppLanguage::vi ? "Không tìm thấy khay hệ thống"
                                                            : "No system tray was found";
        const std::vector<QString> told = alertsUntilLooked(*tray, first, 3);
        // A case that told nothing must end here, as the next line reads the first message.
        ASSERT_EQ(told.size(), 1u) << c.name;
        EXPECT_EQ(told[0].split('\n').mid(1), c.lines) << c.name;
    }
}

TEST_F(StatusMenuTest, AnItemShowsItsCombinationOnlyWhileItWorks) {
    const QKeyCombination superV(Qt::META, Qt::Key_V);
    struct Case {
        const char* name;
        std::set<int> heldElsewhere;
        const char* waylandDisplay;
        // Three states: no value leaves the default, an empty string turns the shortcut off and
        // any other text is the combination.
        std::optional<QString> newNoteSetting; // stored by the user, if any
        QStringList head;
    };
    const std::vector<Case> cases = {
        {"both held",
         {},
         nullptr,
         std::nullopt,
         {"Ghim ảnh vừa copy [Ctrl+Alt+P]", "Ghim vùng màn hình [Ctrl+Alt+S]", "Ghim ảnh từ file…",
          "Ghi chú nổi mới [Ctrl+Alt+T]"}},
        {"Ctrl+Alt+T held by another program",
         {GlobalHotKey::newNoteKeys.toCombined()},
         nullptr,
         std::nullopt,
         {"Ghim ảnh vừa copy [Ctrl+Alt+P]", "Ghim vùng màn hình [Ctrl+Alt+S]", "Ghim ảnh từ file…",
          "Ghi chú nổi mới"}},
        {"another combination chosen",
         {},
         nullptr,
         QStringLiteral("Meta+V"),
         {"Ghim ảnh vừa copy [Ctrl+Alt+P]", "Ghim vùng màn hình [Ctrl+Alt+S]", "Ghim ảnh từ file…",
          "Ghi chú nổi mới [" + QKeySequence(superV).toString() + "]"}},
        {"turned off",
         {},
         nullptr,
         QString(),
         {"Ghim ảnh vừa copy [Ctrl+Alt+P]", "Ghim vùng màn hình [Ctrl+Alt+S]", "Ghim ảnh từ file…",
          "Ghi chú nổi mới"}},
        {"Wayland session",
         {},
         "wayland-0",
         std::nullopt,
         {"Ghim ảnh vừa copy", "Ghim vùng màn hình", "Ghim ảnh từ file…", "Ghi chú nổi mới"}},
    };
    for (const Case& c : cases) {
        const ScopedEnv env{{"WAYLAND_DISPLAY", c.waylandDisplay}, {"XDG_SESSION_TYPE", nullptr}};
        forgetShortcuts();
        if (c.newNoteSetting)
            Settings::set(Shortcuts::settingsKey(Action::newNote), *c.newNoteSetting);
        start(c.heldElsewhere);
        // Starting may already have told that a combination is held elsewhere; that is not the
        // subject here.
        Dialogs::takeShown();
        // The first four lines are the items that can carry a combination, with the file item
        // among them, which has none.
        EXPECT_EQ(opened().mid(0, 4), c.head) << c.name;
    }

    // A combination given up while Tavrin runs leaves its item at once.
    forgetShortcuts();
    start();
    // The second argument gives the combination up, and the empty result says that this was
    // accepted.
    ASSERT_EQ(app->shortcuts().choose(Action::pinClipboard, std::nullopt), std::nullopt);
    turn();
    EXPECT_EQ(describe(tray->menu())[0], "Ghim ảnh vừa copy");
}

TEST_F(StatusMenuTest, WhileOpenTheItemsChangeInPlace) {
    opened();
    // The pointers themselves are kept, so the comparison later asks for the same objects in the
    // same order, not just for equal titles. Hidden items are among them, which is why pins can
    // come and go without changing the list.
    const QList<QAction*> items = tray->menu()->actions();
    QMenu* languages = itemTitled(tray->menu(), "Ngôn ngữ")->menu();
    ASSERT_TRUE(languages);
    const QList<QAction*> languageItems = languages->actions();
    const auto expectSameItems = [&](const char* after) {
        EXPECT_EQ(tray->menu()->actions(), items) << after;
        // The title is translated with L() because the lookup also runs after the switch to
        // English, when the Vietnamese title would find nothing.
        EXPECT_EQ(itemTitled(tray->menu(), L("Ngôn ngữ"))->menu(), languages) << after;
        EXPECT_EQ(languages->actions(), languageItems) << after;
    };

    app->newNote();
    app->newNote();
    app->pins()[0]->setClickThrough(true);
    turn();
    expectSameItems("pins came");
    EXPECT_TRUE(describe(tray->menu()).contains("Đóng tất cả ghim (2)"));
    EXPECT_TRUE(describe(tray->menu()).contains("Tắt bấm xuyên qua cho mọi ghim"));

    tray->toggleLogin();
    // Both changes are made before a single turn(), so one refresh has to show them together.
    ASSERT_EQ(
        app->shortcuts().choose(Action::newNote, QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_N)),
        std::nullopt);
    turn();
    expectSameItems("login and a shortcut changed");
    EXPECT_TRUE(describe(tray->menu()).contains("Mở cùng máy (on)"));
    EXPECT_TRUE(describe(tray->menu()).contains("Ghi chú nổi mới [Ctrl+Alt+N]"));

    // Triggered through the pointer taken at the beginning, which works only if the item has
    // outlived the changes so far.
    languageItems.last()->trigger(); // English
    turn();
    expectSameItems("the language changed");
    EXPECT_EQ(describe(languages),
              (QStringList{"System Default (off)", "Tiếng Việt (off)", "English (on)"}));
    EXPECT_TRUE(describe(tray->menu()).contains("Close All Pins (2)"));

    Dialogs::queueAnswer(Dialogs::Answer::first);
    app->closeAll();
    turn();
    expectSameItems("the pins went");
    EXPECT_FALSE(describe(tray->menu()).contains("Close All Pins (2)"));

    // Opening again keeps every item, so a tray that knows them by id still reaches them.
    opened();
    turn();
    expectSameItems("opened again");
}

TEST_F(StatusMenuTest, TheShortcutsItemOpensOneWindow) {
    QAction* item = itemTitled(tray->menu(), "Phím tắt…");
    ASSERT_TRUE(item);
    // Positions count hidden items as well, so the two must be neighbours in the menu itself.
    EXPECT_EQ(tray->menu()->actions().indexOf(item),
              tray->menu()->actions().indexOf(itemTitled(tray->menu(), "Mở cùng máy")) + 1)
        << "right after launch at login";
    item->trigger();
    ShortcutsWindow* window = tray->shortcutsWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Phím tắt");
    // A second request returns to the window already open, seen by the pointer staying the same.
    tray->editShortcuts();
    EXPECT_EQ(tray->shortcutsWindow(), window);
}

TEST_F(StatusMenuTest, TheTrayIconIsNamedTavrin) {
    ASSERT_TRUE(tray->trayIcon());
    EXPECT_EQ(tray->trayIcon()->toolTip(), "Tavrin");
}

TEST_F(StatusMenuTest, AboutShowsNameVersionAndIconInFront) {
    const QString version = AppInfo::version();
    // An empty version would let the text check below pass with nothing after the label.
    ASSERT_FALSE(version.isEmpty());
    tray->about();
    AboutWindow* about = tray->aboutWindow();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->versionText(), "Phiên bản " + version);
    EXPECT_EQ(about->windowTitle(), "Tavrin");
    tray->about();
    EXPECT_EQ(tray->aboutWindow(), about) << "one about window, brought back";
}

} // namespace

TEST_F(StatusMenuTest, APictureThatCannotBeStoredIsToldWithoutTakingTheFocus) {
    // Offscreen there is no tray to show notifications: an alert tells it, on a later turn.
    emit app->pictureNotStored(QStringLiteral("the picture could not be encoded"));
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "never from inside the work that failed";
    turn();
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    // A reference into `shown`, which therefore has to be kept as a variable for the checks that
    // follow.
    const auto& alert = std::get<Dialogs::Alert>(shown[0]);
    EXPECT_EQ(alert.message, "Chưa lưu được ghim");
    EXPECT_EQ(alert.detail, "Tavrin không lưu được ảnh vừa ghim: the picture could not be encoded. "
                            "Ghim vẫn ở trên màn hình nhưng sẽ mất khi thoát Tavrin.");
    EXPECT_FALSE(alert.takeFocus);
}
