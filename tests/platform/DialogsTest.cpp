/*
 * Checks which folder the open and save panels start in, and how the file dialogs made for them
 * are titled, sized and set up. The fixture names a pictures folder that does not exist yet, so
 * each test decides whether to create it. Answers are queued before a dialog is run, so no user is
 * needed. The folder remembered in Settings is cleared on both sides of each test.
 */
#include "platform/Dialogs.h"
#include "files/FileSystem.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// The user's folders as xdg-user-dirs describes them, in the test's own home.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A remembered folder that still exists wins over the pictures folder, so one left by an
        // earlier run has to go first.
        Settings::remove("lastPanelFolder");
        QDir(QDir::homePath()).mkpath(".");
        pictures = QDir::homePath() + QStringLiteral("/Ảnh");
        setPicturesFolder("$HOME/Ảnh");
    }
    void TearDown() override {
        QFile::remove(userDirs());
        QDir(pictures).removeRecursively();
        Settings::remove("lastPanelFolder");
        // Each test must use up the answers it queued; a leftover one means that an expected
        // dialog never ran.
        EXPECT_FALSE(Dialogs::hasQueuedAnswers());
        Dialogs::takeShown();
    }
    static QString userDirs() {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
    }
    static void setPicturesFolder(const QString& value) {
        QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
        // ASSERT_EQ leaves by a plain return, so this helper must return void, and a failure ends
        // the helper only, not its caller.
        ASSERT_EQ(
            FileSystem::writeDirectly(userDirs(), "XDG_PICTURES_DIR=\"" + value.toUtf8() + "\"\n"),
            std::nullopt);
    }

    QString pictures;
};

TEST_F(DialogsTest, PanelsStartInThePicturesFolderThenWhereTheUserLastChose) {
    EXPECT_EQ(Dialogs::startFolder(), QDir::homePath()) << "a pictures folder that is not there";
    ASSERT_TRUE(QDir().mkpath(pictures));
    EXPECT_EQ(Dialogs::startFolder(), pictures);

    // Neither file exists; only the paths count, and the first one's folder is remembered, not the
    // pictures folder of the second.
    QTemporaryDir elsewhere;
    Dialogs::queueAnswer(QStringList{elsewhere.path() + "/a.png", pictures + "/b.png"});
    ASSERT_TRUE(Dialogs::runOpenDialog({}));
    EXPECT_EQ(Dialogs::startFolder(), elsewhere.path()) << "the folder of the first choice";

    // An empty answer stands for a cancelled panel.
    Dialogs::queueAnswer(std::monostate{});
    EXPECT_FALSE(Dialogs::runOpenDialog({}));
    EXPECT_EQ(Dialogs::startFolder(), elsewhere.path()) << "cancelling keeps the last folder";

    QTemporaryDir saved;
    Dialogs::queueAnswer(saved.path() + "/out.png");
    ASSERT_TRUE(Dialogs::runSaveDialog({}));
    EXPECT_EQ(Dialogs::startFolder(), saved.path());

    const QString gone = saved.path();
    // With its folder deleted the remembered path no longer counts, and the dialog made below must
    // agree with startFolder().
    saved.remove();
    EXPECT_EQ(Dialogs::startFolder(), pictures) << "a remembered folder that is gone";
    EXPECT_EQ(Dialogs::makeOpenDialog({})->directory().absolutePath(), pictures);
}

TEST_F(DialogsTest, FileDialogsCarryTheirTitles) {
    Dialogs::OpenDialog open;
    open.title = QStringLiteral("Choose");
    EXPECT_EQ(Dialogs::makeOpenDialog(open)->windowTitle(), "Choose");
    Dialogs::SaveDialog save;
    save.title = QStringLiteral("Save");
    EXPECT_EQ(Dialogs::makeSaveDialog(save)->windowTitle(), "Save");
}

// Without a file chooser of the desktop's (the offscreen platform has none), Qt's own dialog is
// shown: large enough to read, its name column taking the room.
TEST_F(DialogsTest, QtsOwnDialogIsSizedForReading) {
    ASSERT_TRUE(QDir().mkpath(pictures));
    const std::unique_ptr<QFileDialog> dialogs[] = {
        Dialogs::makeOpenDialog({QStringLiteral("Images (*.png)"), true}),
        Dialogs::makeSaveDialog({QStringLiteral("x.png"), QStringLiteral("PNG (*.png)")}),
    };
    for (const auto& dialog : dialogs) {
        EXPECT_EQ(dialog->directory().absolutePath(), pictures);
        EXPECT_GE(dialog->width(), 900);
        EXPECT_GE(dialog->height(), 560);
        // This is the object name Qt's own dialog gives its detail list.
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->header()->sectionResizeMode(0), QHeaderView::Stretch);
    }
    // The true passed for the open dialog asks for several files, hence ExistingFiles.
    EXPECT_EQ(dialogs[0]->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialogs[1]->acceptMode(), QFileDialog::AcceptSave);
}

} // namespace
