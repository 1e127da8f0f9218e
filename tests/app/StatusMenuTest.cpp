#include "app/StatusMenu.h"
#include "app/AboutWindow.h"
#include "app/PinApp.h"
#include "base/Image.h"
#include "lang/Lang.h"
#include "pins/PinWindow.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/UserDefaults.h"
#include "platform/WindowSystem.h"
#include "store/PinStore.h"
#include "system/AppInfo.h"
#include "system/LoginItem.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// One line per item: its title, then "[Ctrl+Alt+P]" for a shortcut, " (on)"/" (off)" for a
// checkable one and " >" for a submenu; separators read "---".
QStringList describe(const QMenu* menu) {
    QStringList lines;
    for (const QAction* item : menu->actions()) {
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

QAction* itemTitled(const QMenu* menu, const QString& title) {
    for (QAction* item : menu->actions()) {
        if (item->text() == title)
            return item;
    }
    return nullptr;
}

void turn() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class StatusMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir folder(PinStore::folder());
        for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden))
            folder.remove(file);
        UserDefaults::set("welcomed", true);
        EXPECT_EQ(LoginItem::set(false), std::nullopt);
        Lang::shared().setChoice(AppLanguage::system);
        app =
            std::make_unique<PinApp>(WindowSystem::create(), [] { return ScreenFrames::Layout(); });
        tray = std::make_unique<StatusMenu>(*app);
        tray->show();
        app->launch();
        turn();
    }
    void TearDown() override {
        tray.reset();
        app.reset();
        turn();
        EXPECT_EQ(LoginItem::set(false), std::nullopt);
        Lang::shared().setChoice(AppLanguage::system);
        EXPECT_FALSE(Dialogs::hasQueuedAnswers());
        Dialogs::takeShown();
    }

    // The menu as the tray shows it when it opens.
    QStringList opened() {
        emit tray->menu()->aboutToShow();
        return describe(tray->menu());
    }

    std::unique_ptr<PinApp> app;
    std::unique_ptr<StatusMenu> tray;
};

TEST_F(StatusMenuTest, ItemsFollowThePinsAndTheirStates) {
    const QString version = AppInfo::version();
    const QStringList head = {"Ghim ảnh vừa copy [Ctrl+Alt+P]", "Ghim vùng màn hình [Ctrl+Alt+S]",
                              "Ghim ảnh từ file…", "Ghi chú nổi mới [Ctrl+Alt+T]", "---"};
    const QStringList tail = {"Mở cùng máy (off)", "Ngôn ngữ >", "Kiểm tra cập nhật…",
                              "Giới thiệu Tavrin " + version, "Thoát Tavrin [Ctrl+Q]"};
    EXPECT_EQ(opened(), head + tail) << "no pins: a single separator";

    app->newNote();
    app->newNote();
    app->newNote();
    EXPECT_EQ(opened(),
              (head + QStringList{"Ẩn tất cả ghim", "Đóng tất cả ghim (3)", "---"} + tail));

    app->pins()[1]->setClickThrough(true);
    EXPECT_EQ(opened(), (head +
                         QStringList{"Ẩn tất cả ghim", "Tắt bấm xuyên qua cho mọi ghim",
                                     "Đóng tất cả ghim (3)", "---"} +
                         tail));

    app->disableClickThrough();
    app->toggleHidden();
    EXPECT_EQ(opened(),
              (head + QStringList{"Hiện tất cả ghim", "Đóng tất cả ghim (3)", "---"} + tail))
        << "hidden pins still count";

    Dialogs::queueAnswer(Dialogs::firstButton);
    app->closeAll();
    turn();
    EXPECT_EQ(opened(), (head + QStringList{"Mở lại ghim vừa đóng", "---"} + tail))
        << "closed pins can come back";
    app->newNote();
    EXPECT_EQ(opened()[5], "Hiện tất cả ghim") << "the hidden flag outlives the pins";
    EXPECT_EQ(opened()[7], "Mở lại ghim vừa đóng");
}

TEST_F(StatusMenuTest, ReopeningBringsBackTheLastClosingUntilNoneIsLeft) {
    app->newNote(QStringLiteral("first"));
    app->newNote(QStringLiteral("second"));
    app->pins()[1]->closePin();
    turn();
    QAction* reopen = itemTitled(tray->menu(), "Mở lại ghim vừa đóng");
    ASSERT_TRUE(reopen) << "kept current without being opened";
    reopen->trigger();
    turn();
    ASSERT_EQ(app->pins().size(), 2u);
    EXPECT_EQ(app->pins()[1]->noteText(), "second");
    EXPECT_FALSE(opened().contains("Mở lại ghim vừa đóng"));

    Lang::shared().setChoice(AppLanguage::en);
    app->pins()[0]->closePin();
    turn();
    EXPECT_TRUE(opened().contains("Reopen Closed Pin"));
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
    for (QAction* item : itemTitled(tray->menu(), "Ngôn ngữ")->menu()->actions()) {
        if (item->data() == "en")
            english = item;
    }
    ASSERT_TRUE(english);
    english->trigger();
    turn();
    const QStringList shown = describe(tray->menu());
    const QString version = AppInfo::version();
    EXPECT_TRUE(shown.contains("Check for Updates…")) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.contains("About Tavrin " + version));
    EXPECT_TRUE(shown.contains("Quit Tavrin [Ctrl+Q]"));
}

TEST_F(StatusMenuTest, RebuildingKeepsOnlyTheCurrentSubmenu) {
    for (int i = 0; i < 5; ++i)
        opened();
    turn();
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
        for (const QAction* item : languages->actions())
            raw << item->data().toString();
        EXPECT_EQ(raw, (QStringList{"system", "vi", "en"}));
    }

    QAction strange;
    for (const QVariant& data : {QVariant(), QVariant(2), QVariant(QStringLiteral("fr")),
                                 QVariant(QStringLiteral("EN"))}) {
        strange.setData(data);
        tray->setLanguage(&strange);
        EXPECT_EQ(Lang::shared().choice(), AppLanguage::vi) << data.toString().toStdString();
    }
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
    QDir(folder).removeRecursively();
    ASSERT_FALSE(FileSystem::writeDirectly(folder, "in the way"));
    Dialogs::queueAnswer(Dialogs::firstButton);
    tray->toggleLogin();
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    const QString text = std::get<Dialogs::Alert>(shown[0]).informative;
    EXPECT_TRUE(text.startsWith("Không bật được mở cùng máy: ")) << text.toStdString();
    EXPECT_GT(text.size(), QStringLiteral("Không bật được mở cùng máy: ").size());
    EXPECT_EQ(opened()[5], "Mở cùng máy (off)");
    QFile::remove(folder);
}

TEST_F(StatusMenuTest, QuittingKeepsEveryPinAndItsFile) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    app->newNote(QStringLiteral("keep me"));
    app->pinImage(Image(picture));
    turn();
    ASSERT_TRUE(app->flushSaves());
    const QByteArray index = FileSystem::readAll(PinStore::indexPath()).value_or(QByteArray());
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

TEST(StatusItemTest, WithoutATrayTheUserIsToldOnceAndTavrinStays) {
    // The offscreen platform has no tray at all.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    UserDefaults::set("welcomed", true);
    PinApp app(WindowSystem::create(), [] { return ScreenFrames::Layout(); });
    StatusMenu tray(app);
    tray.setTrayWaitLimit(std::chrono::milliseconds(300));
    tray.show();
    app.launch();
    EXPECT_TRUE(Dialogs::takeShown().empty()) << "nothing is said before the wait is over";

    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u) << "said once, however long the tray stays away";
    const QString text = std::get<Dialogs::Alert>(shown[0]).informative;
    EXPECT_TRUE(text.contains("tavrin --pin-clipboard")) << text.toStdString();
    EXPECT_TRUE(text.contains("Ctrl+Alt+P")) << text.toStdString();
    EXPECT_FALSE(tray.trayIcon()->isVisible());
}

TEST_F(StatusMenuTest, TheTrayIconIsNamedTavrin) {
    ASSERT_TRUE(tray->trayIcon());
    EXPECT_EQ(tray->trayIcon()->toolTip(), "Tavrin");
}

TEST_F(StatusMenuTest, AboutShowsNameVersionAndIconInFront) {
    const QString version = AppInfo::version();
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
