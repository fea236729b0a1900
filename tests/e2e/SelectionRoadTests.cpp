// The selection of a long library in the running program: a photo chosen near the top stays the
// selection while the grid scrolls to the end of 450 photos and back; the inspector shows it,
// export and delete act on it, and the arrow keys step from it.
#include "E2ETestSupport.h"

#include "app/AppComposition.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/StoreQuestionPresenter.h"
#include "app/TavrinAppMain.h"
#include "app/TavrinCommands.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "library/AssetsStore.h"
#include "library/ReviewStore.h"
#include "review/AssetGridModel.h"
#include "review/AssetGridView.h"
#include "review/GridModeView.h"
#include "review/ReviewView.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>

using namespace tavrin;
using namespace tavrin::e2e;

namespace {

class SelectionRoad : public E2ETest {
protected:
    // 450 photos, many_0450 the newest: many_0445 is the sixth card of the grid.
    void catalogueManyPhotos() {
        const QString folder = QDir(home.path()).filePath(QStringLiteral("many"));
        QDir().mkpath(folder);
        QList<LibraryAsset> made;
        for (int i = 450; i >= 1; --i) {
            LibraryAsset asset;
            asset.id = makeUuid();
            asset.fileName = QStringLiteral("many_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            asset.filePath = QDir(folder).filePath(asset.fileName);
            asset.fileFormat = QStringLiteral("JPG");
            asset.capturedAt = QDateTime(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc()).addSecs(-60LL * (450 - i));
            // Only the photos the road exports or deletes need a file.
            if (i >= 443 && i <= 445) {
                ASSERT_TRUE(fixtures::writeJPEG(asset.filePath, fixtures::makeTestPattern(40 + i % 10, 30)));
            }
            made.append(asset);
        }
        onCatalog([made](CatalogStore& catalog) { catalog.upsertAssets(made); });
        const QFuture<void> reloaded = composition().assetsStore()->reloadAssets(true);
        ASSERT_TRUE(test::waitUntil([&] { return reloaded.isFinished(); }, kWorkTimeoutMs));
        ASSERT_EQ(composition().assetsStore()->totalLibraryAssetCount(), 450);
    }

    AssetGridView* grid() const { return review()->grid()->gridView(); }
    QScrollBar* scrollBar() const { return grid()->verticalScrollBar(); }
    qint64 windowStart() const { return composition().assetsStore()->visibleAssetWindowStartIndex(); }
    std::optional<QUuid> selected() const { return composition().reviewStore()->selectedAssetID(); }

    // Drags the grid's scroll bar to its end (or start) until the window holds the end (or the
    // start) of the library and the grid shows its last (or first) row; each time the grid shows
    // the window's edge the store moves the window on.
    void scrollToTheEnd(bool end) {
        AssetsStore& assets = *composition().assetsStore();
        for (int step = 0; step < 50; ++step) {
            const bool there = end ? windowStart() + assets.visibleAssetCount() == assets.totalLibraryAssetCount() &&
                                         scrollBar()->value() == scrollBar()->maximum()
                                   : windowStart() == 0 && scrollBar()->value() == 0;
            if (there && !assets.isMovingWindow()) {
                return;
            }
            scrollBar()->setValue(end ? scrollBar()->maximum() : scrollBar()->minimum());
            ASSERT_TRUE(test::waitUntil([&] { return !assets.isMovingWindow(); }, kWorkTimeoutMs));
            QCoreApplication::processEvents();
        }
        FAIL() << "the grid did not reach the " << (end ? "end" : "start");
    }

    // A click as a hand makes it, on the asset's card.
    void holdClickCard(const QUuid& assetID) {
        std::optional<QRect> card;
        ASSERT_TRUE(test::waitUntil([&] { return (card = cardRect(assetID)).has_value(); }));
        grid()->scrollTo(grid()->gridModel().index(grid()->gridModel().rowOf(assetID)));
        card = cardRect(assetID);
        QTest::mousePress(grid()->viewport(), Qt::LeftButton, {}, card->center());
        QTest::qWait(100);
        QTest::mouseRelease(grid()->viewport(), Qt::LeftButton, {}, card->center());
    }

    // The inspector shows the file name among its rows.
    bool inspectorShows(const QString& fileName) const {
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text() != fileName) {
                continue;
            }
            for (QWidget* above = label->parentWidget(); above != nullptr; above = above->parentWidget()) {
                if (QString::fromLatin1(above->metaObject()->className()).endsWith(QLatin1String("ReviewInspectorView"))) {
                    return true;
                }
            }
        }
        return false;
    }

    QWidget* keyTarget() const { return QApplication::focusWidget() ? QApplication::focusWidget() : app->mainWindow(); }

    // `count` small photos (pictures `firstPicture` on) whose capture date is their file's time:
    // the first file the import meets is the oldest, so every later batch brings photos that sort
    // before it.
    QString writeFolderOldestFirst(const QString& name, int count, int firstPicture) {
        const QString folder = QDir(home.path()).filePath(name);
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(fixtures::writeJPEG(QDir(folder).filePath(QStringLiteral("%1_%2.jpg").arg(name).arg(i, 2, 10, QLatin1Char('0'))),
                                            samplePicture(firstPicture + i, 96, 64)));
        }
        QDirIterator walk(folder, QDir::Files);
        const QDateTime base(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc());
        for (int i = 0; walk.hasNext(); ++i) {
            QFile file(walk.next());
            EXPECT_TRUE(file.open(QIODevice::ReadWrite));
            EXPECT_TRUE(file.setFileTime(base.addSecs(60 * i), QFileDevice::FileModificationTime));
        }
        return folder;
    }

    // Every photo the selection names, in order, from now on (none left out).
    std::shared_ptr<QList<QUuid>> recordSelections() {
        auto chosen = std::make_shared<QList<QUuid>>();
        ReviewStore* store = composition().reviewStore();
        QObject::connect(store, &ReviewStore::selectedAssetIDChanged, store, [store, chosen] {
            if (store->selectedAssetID() && (chosen->isEmpty() || chosen->last() != *store->selectedAssetID())) {
                chosen->append(*store->selectedAssetID());
            }
        });
        return chosen;
    }

    QUuid idOf(const QString& fileName) {
        const std::optional<LibraryAsset> found =
            onCatalog([fileName](CatalogStore& catalog) {
                for (const LibraryAsset& asset : catalog.searchAssets(LibrarySearchState{})) {
                    if (asset.fileName == fileName) {
                        return std::optional(asset);
                    }
                }
                return std::optional<LibraryAsset>();
            });
        return found ? found->id : QUuid();
    }
};

TEST_F(SelectionRoad, AChosenPhotoStaysTheSelectionWhileTheGridScrollsThroughFourHundredFiftyPhotos) {
    launch();
    catalogueManyPhotos();
    const QUuid chosen = idOf(QStringLiteral("many_0445.jpg"));
    holdClickCard(chosen);
    ASSERT_EQ(selected(), chosen);
    ASSERT_TRUE(test::waitUntil([&] { return inspectorShows(QStringLiteral("many_0445.jpg")); }));

    // To the end: the window moves on, the chosen photo stays the selection and the inspector's.
    scrollToTheEnd(true);
    ASSERT_EQ(windowStart(), 250);
    EXPECT_EQ(selected(), chosen);
    EXPECT_TRUE(inspectorShows(QStringLiteral("many_0445.jpg")));

    // Export offers it and copies its file.
    chosenExportPath = QDir(home.path()).filePath(QStringLiteral("exported.jpg"));
    QTest::keyClick(keyTarget(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text.startsWith(QStringLiteral("Exported ")); }))
        << status().toStdString();
    EXPECT_EQ(suggestedExportNames, QStringList{QStringLiteral("many_0445.jpg")});
    EXPECT_EQ(fileBytes(chosenExportPath), fileBytes(QDir(home.path()).filePath(QStringLiteral("many/many_0445.jpg"))));

    // Back to the start and to the end again: still the selection.
    scrollToTheEnd(false);
    EXPECT_EQ(selected(), chosen);
    scrollToTheEnd(true);
    EXPECT_EQ(selected(), chosen);

    // Right steps from it: the window comes back around it and the next photo is selected and shown.
    const QUuid next = idOf(QStringLiteral("many_0444.jpg"));
    QTest::keyClick(keyTarget(), Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([&] { return selected() == next; }, kWorkTimeoutMs));
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<QRect> card = cardRect(next);
        return card && grid()->viewport()->rect().contains(*card);
    }));
    EXPECT_EQ(windowStart(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return inspectorShows(QStringLiteral("many_0444.jpg")); }));

    // Delete from the end: the question is about it, and the photo that followed it is selected.
    scrollToTheEnd(true);
    StoreQuestionPresenter* question = root->question(QStringLiteral("deleteAssetsConfirmation"));
    ASSERT_NE(question, nullptr);
    QTest::keyClick(keyTarget(), Qt::Key_Delete);
    ASSERT_TRUE(test::waitUntil([&] { return question->messageBox() != nullptr && question->messageBox()->isVisible(); }));
    question->confirmButton()->click();
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text.startsWith(QStringLiteral("Deleted ")); }));
    EXPECT_EQ(status(), QStringLiteral("Deleted many_0444.jpg"));
    const QUuid follower = idOf(QStringLiteral("many_0443.jpg"));
    ASSERT_TRUE(test::waitUntil([&] { return selected() == follower; }, kWorkTimeoutMs));
    EXPECT_TRUE(test::waitUntil([&] { return inspectorShows(QStringLiteral("many_0443.jpg")); }));
    EXPECT_TRUE(test::waitUntil([&] {
        const std::optional<QRect> card = cardRect(follower);
        return card && grid()->viewport()->rect().contains(*card);
    })) << "the grid shows where the selection landed";
    EXPECT_FALSE(storedAsset(next).has_value());
    EXPECT_TRUE(QFileInfo::exists(QDir(home.path()).filePath(QStringLiteral("many/many_0444.jpg"))));
}

// An import started, Return at once opens the preview: the import's first photo is selected once
// and stays while the other photos arrive, though they sort before it. In the grid, a held click
// on the photo the import chose keeps it as well.
TEST_F(SelectionRoad, DuringAnImportTheFirstPhotoStaysSelectedInThePreviewAndAfterAHeldClick) {
    launch();
    const int count = 31;
    const QString card = writeFolderOldestFirst(QStringLiteral("card"), count, 0);
    ASSERT_EQ(composition().reviewStore()->reviewMode(), ReviewMode::grid);

    std::shared_ptr<QList<QUuid>> chosen = recordSelections();
    chosenImportFolder = card;
    QTest::keyClick(keyTarget(), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    ASSERT_EQ(composition().reviewStore()->reviewMode(), ReviewMode::preview);
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text.startsWith(QStringLiteral("Imported ")); }));
    EXPECT_EQ(status(), QStringLiteral("Imported %1 assets").arg(count));
    ASSERT_TRUE(test::waitUntil([&] { return visibleAssets().size() == count; }, kWorkTimeoutMs));
    QCoreApplication::processEvents();
    ASSERT_EQ(chosen->size(), 1) << "the selection moved by itself";
    EXPECT_EQ(selected(), chosen->first());
    EXPECT_EQ(composition().reviewStore()->reviewMode(), ReviewMode::preview);
    const std::optional<LibraryAsset> first = storedAsset(chosen->first());
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(test::waitUntil([&] { return inspectorShows(first->fileName); }));

    // Back in the grid, another folder: the photo the import chose is clicked and held, and stays.
    QTest::keyClick(keyTarget(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return review()->grid() != nullptr; }));
    const QString more = writeFolderOldestFirst(QStringLiteral("more"), count, count);
    chosen->clear();
    chosenImportFolder = more;
    app->commands()->action(TavrinCommands::Command::importPhotos)->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return !chosen->isEmpty(); }, kWorkTimeoutMs)) << status().toStdString();
    const QUuid picked = chosen->first();
    holdClickCard(picked);
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text.startsWith(QStringLiteral("Imported ")); }));
    ASSERT_TRUE(test::waitUntil([&] { return visibleAssets().size() == count; }, kWorkTimeoutMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(*chosen, QList<QUuid>{picked}) << "the selection moved by itself";
    EXPECT_EQ(selected(), picked);
}

} // namespace
