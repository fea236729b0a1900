#include "widgets/MultipleFolderPanel.h"

#include "TestSupport.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

TEST(MultipleFolderPanel, ChoosesSeveralFoldersAndNothingElse) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char* name : {"a", "b", "c"}) {
        ASSERT_TRUE(QDir(root.path()).mkdir(QString::fromLatin1(name)));
    }
    const std::unique_ptr<QFileDialog> panel = makeMultipleFolderPanel(nullptr, QStringLiteral("Import Originals"));
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(panel->testOption(QFileDialog::ReadOnly)); // no folder creation
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Import Originals"));

    auto* list = panel->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(panel->findChild<QAbstractItemView*>(QStringLiteral("treeView"))->selectionMode(),
              QAbstractItemView::ExtendedSelection);

    auto* model = panel->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    panel->setDirectory(root.path());
    panel->show();
    ASSERT_TRUE(test::waitUntil([&] { return model->rowCount(model->index(root.path())) == 3; }));

    QItemSelection selection;
    for (const char* name : {"a", "c"}) {
        const QModelIndex source = model->index(root.path() + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(source.isValid());
        selection.select(source, source);
    }
    list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QSignalSpy chosen(panel.get(), &QFileDialog::filesSelected);
    QMetaObject::invokeMethod(panel.get(), "accept"); // what the accept button does
    ASSERT_EQ(chosen.count(), 1);
    QStringList folders = chosen.first().first().toStringList();
    folders.sort();
    EXPECT_EQ(folders, (QStringList{root.path() + QStringLiteral("/a"), root.path() + QStringLiteral("/c")}));
}
