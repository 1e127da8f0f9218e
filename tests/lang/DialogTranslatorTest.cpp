#include "lang/DialogTranslator.h"
#include "base/PropertyList.h"
#include "files/FileSystem.h"
#include "platform/Dialogs.h"
#include "platform/Resources.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSet>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Notes every text Qt looks up and answers none, so the lookups go on to the other translators.
class RecordingTranslator final : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char*,
                      int) const override {
        if (context && sourceText && *sourceText)
            asked.insert(QString::fromUtf8(context) + u'|' + QString::fromUtf8(sourceText));
        return {};
    }
    bool isEmpty() const override { return false; }

    mutable QSet<QString> asked;
};

// Qt's own file dialog, shown where the desktop has no file chooser, speaks Vietnamese through
// the bundle's table: every text it looks up, its columns, places and menus included, has an entry.
TEST(DialogTranslatorTest, QtsFileDialogsAreTranslatedWhole) {
    const std::optional<QString> path =
        Resources::resourcePath(QStringLiteral("qtbase"), QStringLiteral("strings"), "vi");
    ASSERT_TRUE(path);
    const std::optional<QByteArray> bytes = FileSystem::readAll(*path);
    ASSERT_TRUE(bytes);
    const auto table = PropertyList::readStringDictionary(*bytes);
    ASSERT_TRUE(table);

    // Something to list, so the type and size columns are filled in.
    const QString home = QDir::homePath();
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("folder")));
    ASSERT_EQ(FileSystem::writeDirectly(home + QStringLiteral("/file.png"), "x"), std::nullopt);

    RecordingTranslator recorder;
    QCoreApplication::installTranslator(&recorder);
    {
        const std::unique_ptr<QFileDialog> dialogs[] = {
            Dialogs::makeOpenDialog({QStringLiteral("Images (*.png)"), true}),
            Dialogs::makeSaveDialog({QStringLiteral("x.png"), QStringLiteral("PNG (*.png)")}),
        };
        for (const auto& dialog : dialogs) {
            dialog->setDirectory(home);
            dialog->show();
            auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_TRUE(list);
            QAbstractItemModel* model = list->model();
            const QModelIndex root = list->rootIndex();
            EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) >= 2; }))
                << "the folder was not listed";
            // The types are looked up after the names, away from this thread.
            auto* files = qobject_cast<QFileSystemModel*>(model);
            ASSERT_TRUE(files);
            EXPECT_TRUE(QTest::qWaitFor([&] {
                for (int row = 0; row < model->rowCount(root); ++row) {
                    if (files->type(model->index(row, 0, root)).isEmpty())
                        return false;
                }
                return true;
            })) << "the types were not looked up";
            for (int row = 0; row < model->rowCount(root); ++row) {
                for (int column = 0; column < model->columnCount(root); ++column)
                    static_cast<void>(model->index(row, column, root).data());
            }
            dialog->hide();
        }
    }
    QCoreApplication::removeTranslator(&recorder);

    QStringList missing;
    for (const QString& key : recorder.asked) {
        const bool fileDialog =
            key.startsWith(u"QFileDialog") || key.startsWith(u"QFileSystemModel") ||
            key.startsWith(u"QAbstractFileIconProvider") || key.startsWith(u"QSidebar");
        if (fileDialog && !table->contains(key))
            missing << key;
    }
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
}

} // namespace
