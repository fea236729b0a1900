#include "CatalogTestSupport.h"
#include "catalog/UnreadableFileError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <thread>

using namespace tavrin;

namespace {

QString sha256(const QByteArray& content) {
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

class CatalogStoreTest : public test::CatalogTest {
protected:
    void SetUp() override { openStore(); }

    // An asset with the photographer's work on it.
    static LibraryAsset edited(LibraryAsset asset) {
        asset.rating = 4;
        asset.isPicked = true;
        asset.userTags = {QStringLiteral("family"), QStringLiteral("beach")};
        asset.aiAnalysisTags = {{QStringLiteral("sea"), 0.9}};
        asset.aiAnalysisState = AIAnalysisState::analyzed;
        asset.captionText = QStringLiteral("A day at the sea");
        asset.thumbnailPath = QStringLiteral("/cache/t.jpg");
        return asset;
    }
};

TEST_F(CatalogStoreTest, RecordRoundTripsThroughItsRow) {
    LibraryAsset asset = makeAsset(QStringLiteral("/gone/IMG_0001.CR3"));
    asset.fileSize = 5'000'000'000LL;
    asset.capturedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    asset.cameraMake = QStringLiteral("Canon");
    asset.cameraModel = QStringLiteral("EOS R5");
    asset.lens = QStringLiteral("RF 24-70mm");
    asset.iso = QStringLiteral("100");
    asset.aperture = QStringLiteral("f/2.8");
    asset.shutterSpeed = QStringLiteral("1/200");
    asset.focalLength = QStringLiteral("50 mm");
    asset.width = 8192;
    asset.height = 5464;
    asset.gpsLatitude = 48.5;
    asset.gpsLongitude = -2.25;
    asset.previewPath = QStringLiteral("/cache/p.jpg");
    asset.contentChecksum = QString(64, QLatin1Char('a'));
    asset = edited(asset);
    store->upsertAssets({asset});
    EXPECT_EQ(store->assetByID(asset.id), asset);
    EXPECT_EQ(store->assetByFilePath(asset.filePath), asset);
    EXPECT_EQ(store->assetByContentChecksum(asset.contentChecksum), asset);
    EXPECT_EQ(store->assetByFilePath(QStringLiteral("/gone/img_0001.cr3")), std::nullopt);
    EXPECT_EQ(store->assetByContentChecksum(QString()), std::nullopt);
}

TEST_F(CatalogStoreTest, AITagsAreStoredAsTheirCompactJSON) {
    LibraryAsset asset = makeAsset(QStringLiteral("/gone/a.jpg"));
    asset.aiAnalysisTags = {{QStringLiteral("say \"hi\" \\ now\n\t\x01"), 0.1},
                            {QStringLiteral("café ☕"), 1},
                            {QStringLiteral("x"), 1e-7}};
    store->upsertAssets({asset});
    EXPECT_EQ(store->assetByID(asset.id)->aiAnalysisTags, asset.aiAnalysisTags);
    SQLiteConnection db = rawConnection();
    const auto stored = queryRows<QString>(db.handle(), QStringLiteral("SELECT classification_tags FROM assets"),
                                           SQLiteBinders{}, [](sqlite3_stmt* s) { return columnText(s, 0); });
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first(), QString::fromUtf8(QJsonDocument(aiAnalysisTagsToJson(asset.aiAnalysisTags))
                                                    .toJson(QJsonDocument::Compact)));

    asset.aiAnalysisTags.clear();
    store->upsertAssets({asset});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets WHERE classification_tags = '[]'")), 1);

    // A score JSON cannot hold fails the batch instead of storing tags that no longer read back.
    LibraryAsset other = makeAsset(QStringLiteral("/gone/b.jpg"));
    other.aiAnalysisTags = {{QStringLiteral("sea"), std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_THROW(store->upsertAssets({other}), Error);
    EXPECT_EQ(store->assetByFilePath(other.filePath), std::nullopt);
}

TEST_F(CatalogStoreTest, StoredTextsReadLeniently) {
    LibraryAsset asset = makeAsset(QStringLiteral("/gone/a.jpg"));
    store->upsertAssets({asset});
    exec(QStringLiteral("UPDATE assets SET user_tags = ' a , ,b,, c\n,', classification_tags = 'not json', "
                        "classification_state = 'weird'"));
    const auto read = store->assetByID(asset.id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userTags, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(read->aiAnalysisTags.isEmpty());
    EXPECT_EQ(read->aiAnalysisState, AIAnalysisState::notAnalyzed);
    // Texts that look like the compact array but are not JSON read as no tags too.
    for (const char* text : {R"([{"label":"a","score":1},])", R"([{"label":"a","score":inf}])",
                             R"([{"label":"a","score":nan}])"}) {
        exec(QStringLiteral("UPDATE assets SET classification_tags = '%1'").arg(QLatin1String(text)));
        EXPECT_TRUE(store->assetByID(asset.id)->aiAnalysisTags.isEmpty()) << text;
    }

    // A tag holding a comma comes back as two tags.
    asset.userTags = {QStringLiteral("x,y")};
    store->upsertAssets({asset});
    EXPECT_EQ(store->assetByID(asset.id)->userTags, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

TEST_F(CatalogStoreTest, FirstImportHashesTheFileAndAMissingFileGetsNoChecksum) {
    const QString path = writeFile(QStringLiteral("a.jpg"), "content A");
    const LibraryAsset present = makeAsset(path);
    const LibraryAsset missing = makeAsset(home.path() + QStringLiteral("/nowhere.jpg"));
    store->upsertAssets({present, missing});
    EXPECT_EQ(store->assetByID(present.id)->contentChecksum, sha256("content A"));
    EXPECT_EQ(store->assetByID(missing.id)->contentChecksum, QString());
}

// The checksum is the SHA-256 of the whole file, read in chunks: sizes around the chunk edge and
// the empty file give the digest of their bytes taken at once.
TEST_F(CatalogStoreTest, TheChecksumIsTheSHA256OfTheWholeFileAtEverySize) {
    EXPECT_EQ(CatalogStore::contentChecksum(writeFile(QStringLiteral("abc.bin"), "abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(1 << 20), qsizetype((1 << 20) + 1),
                                 qsizetype(5 * (1 << 20) / 2)}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        }
        const QString path = writeFile(QStringLiteral("size-%1.bin").arg(size), bytes);
        EXPECT_EQ(CatalogStore::contentChecksum(path), sha256(bytes)) << size;
    }
}

TEST_F(CatalogStoreTest, ReimportUnderANewIdentifierKeepsThePhotographersWork) {
    const QString path = writeFile(QStringLiteral("a.jpg"), "content A");
    const LibraryAsset original = edited(makeAsset(path));
    store->upsertAssets({original});

    LibraryAsset again = makeAsset(path); // a fresh scan: new identifier, no user data
    again.fileSize = 123;
    again.cameraModel = QStringLiteral("New Body");
    store->upsertAssets({again});

    const auto stored = store->assetByFilePath(path);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->id, original.id);
    EXPECT_EQ(stored->rating, 4);
    EXPECT_TRUE(stored->isPicked);
    EXPECT_EQ(stored->userTags, original.userTags);
    EXPECT_EQ(stored->aiAnalysisTags, original.aiAnalysisTags);
    EXPECT_EQ(stored->aiAnalysisState, AIAnalysisState::analyzed);
    EXPECT_EQ(stored->captionText, original.captionText);
    EXPECT_EQ(stored->thumbnailPath, original.thumbnailPath);
    EXPECT_EQ(stored->fileSize, 123);
    EXPECT_EQ(stored->cameraModel, QStringLiteral("New Body"));
    EXPECT_EQ(stored->contentChecksum, sha256("content A"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets")), 1);

    // The search row follows the row: one row, with the kept tags.
    LibrarySearchState search;
    search.query = QStringLiteral("family");
    EXPECT_EQ(store->searchAssets(search).size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM asset_search")), 1);
}

TEST_F(CatalogStoreTest, ReimportWithTheSameIdentifierStoresTheRecordAsGiven) {
    const QString path = writeFile(QStringLiteral("a.jpg"), "content A");
    LibraryAsset asset = edited(makeAsset(path));
    store->upsertAssets({asset});
    asset.rating = 1;
    asset.captionText.clear();
    asset.contentChecksum.clear(); // the stored checksum is reused
    store->upsertAssets({asset});
    const auto stored = store->assetByID(asset.id);
    EXPECT_EQ(stored->rating, 1);
    EXPECT_EQ(stored->captionText, QString());
    EXPECT_EQ(stored->contentChecksum, sha256("content A"));
}

TEST_F(CatalogStoreTest, ACopyOfACataloguedFileLeavesExactlyOneRowTheEarlierOneUnchanged) {
    const QString first = writeFile(QStringLiteral("a.jpg"), "same bytes");
    const QString copy = writeFile(QStringLiteral("copy/a.jpg"), "same bytes");
    const QString twin = writeFile(QStringLiteral("copy/a twin.jpg"), "same bytes");
    const LibraryAsset original = edited(makeAsset(first));
    store->upsertAssets({original});
    const std::optional<LibraryAsset> before = store->assetByID(original.id);
    ASSERT_TRUE(before);

    // A copy in another folder, and two identical files of one folder in one batch: each is
    // answered with the catalogued row, which keeps its path, identifier and work.
    LibraryAsset copied = makeAsset(copy);
    copied.cameraModel = QStringLiteral("Other Body");
    const QList<LibraryAsset> stored = store->upsertAssetsReturningStored({copied, makeAsset(twin)});
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0], *before);
    EXPECT_EQ(stored[1], *before);
    EXPECT_EQ(store->assetByID(original.id), before);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM asset_search")), 1);
    EXPECT_EQ(store->assetByFilePath(copy), std::nullopt);
    EXPECT_EQ(store->assetByFilePath(twin), std::nullopt);
    EXPECT_EQ(store->resolveStoredAsset(makeAsset(copy)), *before);

    // Two identical new files in one batch: the first is catalogued, the second is answered with it.
    const QString fresh = writeFile(QStringLiteral("new/b.jpg"), "new bytes");
    const QString freshCopy = writeFile(QStringLiteral("new/b copy.jpg"), "new bytes");
    const LibraryAsset b = makeAsset(fresh);
    const QList<LibraryAsset> pair = store->upsertAssetsReturningStored({b, makeAsset(freshCopy)});
    ASSERT_EQ(pair.size(), 2);
    EXPECT_EQ(pair[0].id, b.id);
    EXPECT_EQ(pair[1], pair[0]);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets")), 2);
}

TEST_F(CatalogStoreTest, AWriteReturnsEachRecordAsStored) {
    const QString known = writeFile(QStringLiteral("known.jpg"), "known bytes");
    const QString copied = writeFile(QStringLiteral("copy/known.jpg"), "known bytes");
    const QString movedFrom = writeFile(QStringLiteral("old/moved.jpg"), "moved bytes");
    const QString fresh = writeFile(QStringLiteral("fresh.jpg"), "fresh bytes");
    const LibraryAsset original = edited(makeAsset(known));
    const LibraryAsset before = edited(makeAsset(movedFrom));
    store->upsertAssets({original, before});
    ASSERT_TRUE(QFile::remove(movedFrom));
    const QString movedTo = writeFile(QStringLiteral("new/moved.jpg"), "moved bytes");

    const QList<LibraryAsset> incoming{makeAsset(known), makeAsset(movedTo), makeAsset(fresh), makeAsset(copied)};
    const QList<LibraryAsset> stored = store->upsertAssetsReturningStored(incoming);
    ASSERT_EQ(stored.size(), 4);
    // The re-import, the moved file and the copy come back as their catalogued assets; only the
    // new file keeps its own identifier. Each answer is what a read gives afterwards.
    EXPECT_EQ(stored[0].id, original.id);
    EXPECT_EQ(stored[0].rating, 4);
    EXPECT_EQ(stored[1].id, before.id);
    EXPECT_EQ(stored[1].filePath, movedTo);
    EXPECT_EQ(stored[2].id, incoming[2].id);
    EXPECT_EQ(stored[3].id, original.id);
    EXPECT_EQ(stored[3].filePath, known);
    EXPECT_EQ(stored[0], store->assetByID(original.id));
    EXPECT_EQ(stored[1], store->assetByID(before.id));
    EXPECT_EQ(stored[2], store->assetByID(incoming[2].id));
    EXPECT_EQ(stored[3], store->assetByID(original.id));
    EXPECT_EQ(stored[2].contentChecksum, sha256("fresh bytes"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets")), 3);
    EXPECT_TRUE(store->upsertAssetsReturningStored({}).isEmpty());
}

TEST_F(CatalogStoreTest, AMovedFileTakesItsRowAlong) {
    const QString oldPath = writeFile(QStringLiteral("old/a.jpg"), "moved bytes");
    const LibraryAsset original = edited(makeAsset(oldPath));
    store->upsertAssets({original});
    const QUuid id = original.id;
    store->saveDevelopAdjustments(DevelopAdjustments(), id);

    const QString newPath = writeFile(QStringLiteral("new/a.jpg"), "moved bytes");
    ASSERT_TRUE(QFile::remove(oldPath));
    store->upsertAssets({makeAsset(newPath)});

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets")), 1);
    EXPECT_EQ(store->assetByFilePath(oldPath), std::nullopt);
    const auto moved = store->assetByFilePath(newPath);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id, id);
    EXPECT_EQ(moved->rating, 4);
    EXPECT_TRUE(moved->isPicked);
    EXPECT_EQ(moved->userTags, original.userTags);
    EXPECT_TRUE(store->developAdjustments(id).has_value());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM asset_search")), 1);

    // A catalog that holds the content twice, once where it still is and once at a path that is
    // gone (as an earlier version stored copies): the gone row is the one that moves.
    const QString kept = writeFile(QStringLiteral("kept/b.jpg"), "twice");
    const QString gone = writeFile(QStringLiteral("gone/b.jpg"), "twice, at first");
    const LibraryAsset keptAsset = makeAsset(kept);
    const LibraryAsset goneAsset = edited(makeAsset(gone));
    store->upsertAssets({keptAsset, goneAsset});
    exec(QStringLiteral("UPDATE assets SET content_checksum = '%1'").arg(sha256("twice")) +
         QStringLiteral(" WHERE file_path = '%1'").arg(gone));
    ASSERT_TRUE(QFile::remove(gone));
    const QString arrived = writeFile(QStringLiteral("arrived/b.jpg"), "twice");
    const QList<LibraryAsset> stored = store->upsertAssetsReturningStored({makeAsset(arrived)});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].id, goneAsset.id);
    EXPECT_EQ(stored[0].filePath, arrived);
    EXPECT_EQ(stored[0].rating, 4);
    EXPECT_EQ(store->assetByID(keptAsset.id)->filePath, kept);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets")), 3);
}

TEST_F(CatalogStoreTest, AnUnreadableFileFailsTheWholeBatch) {
    const QString good = writeFile(QStringLiteral("good.jpg"), "good");
    // Something that exists under the name but cannot be read as a file, even by root.
    const QString unreadable = home.path() + QStringLiteral("/files/folder.jpg");
    ASSERT_TRUE(QDir().mkpath(unreadable));
    try {
        store->upsertAssets({makeAsset(good), makeAsset(unreadable)});
        FAIL() << "the batch was stored";
    } catch (const UnreadableFileError& error) {
        // The failure names the file, so that an import can set it aside and go on.
        EXPECT_EQ(error.path(), unreadable);
        EXPECT_EQ(error.description(), QStringLiteral("Cannot read %1: Is a directory").arg(unreadable));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM asset_search")), 0);

    // A pipe under a photo's name fails at once instead of blocking the store on a read.
    const QString pipe = home.path() + QStringLiteral("/files/pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_THROW(store->upsertAssets({makeAsset(good), makeAsset(pipe)}), FileSystemError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets")), 0);
}

TEST_F(CatalogStoreTest, AFailingWriteMidBatchLeavesNothing) {
    const LibraryAsset first = makeAsset(QStringLiteral("/gone/1.jpg"));
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON assets WHEN NEW.file_name = '2.jpg' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    try {
        store->upsertAssets({first, makeAsset(QStringLiteral("/gone/2.jpg"))});
        FAIL();
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("refused"));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM asset_search")), 0);
}

TEST_F(CatalogStoreTest, FlagsAndDeletion) {
    const LibraryAsset a = makeAsset(QStringLiteral("/gone/a.jpg"));
    const LibraryAsset b = makeAsset(QStringLiteral("/gone/b.jpg"));
    store->upsertAssets({a, b});
    store->setPickedRejected(a.id, false, true);
    EXPECT_TRUE(store->assetByID(a.id)->isRejected);
    EXPECT_NO_THROW(store->setPickedRejected(makeUuid(), true, false));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets")), 2);

    store->saveDevelopAdjustments(DevelopAdjustments(), a.id);
    store->deleteAssets({a.id, makeUuid()});
    store->deleteAssets({});
    EXPECT_EQ(store->assetByID(a.id), std::nullopt);
    EXPECT_EQ(store->developAdjustments(a.id), std::nullopt);
    EXPECT_TRUE(store->assetByID(b.id).has_value());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM asset_search")), 1);
}

TEST_F(CatalogStoreTest, UpdateChangesOnlyTheCurrentRow) {
    LibraryAsset a = makeAsset(QStringLiteral("/gone/a.jpg"));
    store->upsertAssets({a});
    // Another caller rates the asset; an update of the tags must keep that rating.
    store->updateAsset(a.id, [](LibraryAsset& asset) { asset.rating = 4; });
    const auto stored = store->updateAsset(a.id, [](LibraryAsset& asset) { asset.userTags = {QStringLiteral("sky")}; });
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->rating, 4);
    EXPECT_EQ(stored->userTags, QStringList{QStringLiteral("sky")});
    EXPECT_EQ(*store->assetByID(a.id), *stored);

    bool called = false;
    EXPECT_EQ(store->updateAsset(makeUuid(), [&](LibraryAsset&) { called = true; }), std::nullopt);
    EXPECT_FALSE(called);
}

TEST_F(CatalogStoreTest, ResetEmptiesEveryTable) {
    const LibraryAsset a = makeAsset(QStringLiteral("/gone/a.jpg"));
    store->upsertAssets({a});
    store->saveDevelopAdjustments(DevelopAdjustments(), a.id);
    store->replaceAllAssets({});
    for (const char* table : {"assets", "asset_search", "develop_adjustments"}) {
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 0) << table;
    }

    // A non-empty list replaces the assets and keeps develop rows.
    store->saveDevelopAdjustments(DevelopAdjustments(), a.id);
    const LibraryAsset b = makeAsset(QStringLiteral("/gone/b.jpg"));
    store->upsertAssets({b});
    store->replaceAllAssets({a});
    EXPECT_EQ(store->assetByID(b.id), std::nullopt);
    EXPECT_TRUE(store->assetByID(a.id).has_value());
    EXPECT_TRUE(store->developAdjustments(a.id).has_value());

    // A replacement that fails leaves the catalog as it was, not empty.
    const QString folder = home.path() + QStringLiteral("/files/folder.jpg");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_THROW(store->replaceAllAssets({b, makeAsset(folder)}), FileSystemError);
    EXPECT_TRUE(store->assetByID(a.id).has_value());
    EXPECT_EQ(store->assetByID(b.id), std::nullopt);
}

TEST_F(CatalogStoreTest, TwoConnectionsWritingFromTwoThreadsBothSucceed) {
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS creative_library_test (n INTEGER)"));
    constexpr int kRounds = 60;
    std::exception_ptr otherFailure;
    std::thread other([&] {
        try {
            SQLiteConnection db = rawConnection();
            for (int i = 0; i < kRounds; ++i) {
                writeTransaction(db, [&] {
                    executeSQL(QStringLiteral("INSERT INTO creative_library_test VALUES (?)"), db.handle(),
                               [i](sqlite3_stmt* s) { bindInteger(i, s, 1); });
                });
            }
        } catch (...) {
            otherFailure = std::current_exception();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        store->upsertAssets({makeAsset(QStringLiteral("/gone/%1.jpg").arg(i))});
    }
    other.join();
    EXPECT_FALSE(otherFailure);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets")), kRounds);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM creative_library_test")), kRounds);
}

TEST_F(CatalogStoreTest, CallsFromManyThreadsAreSerialised) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                store->upsertAssets({makeAsset(QStringLiteral("/gone/%1-%2.jpg").arg(t).arg(i))});
                store->countAssets(LibrarySearchState());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(store->countAssets(LibrarySearchState()), 100);
}

} // namespace

namespace {

// The cache check reads every asset in the default order with only the fields that locate its
// files, and then the whole rows of the few it reports.
TEST_F(CatalogStoreTest, CacheLocationsComeInTheDefaultOrderAndWholeRowsByIdentifier) {
    QList<LibraryAsset> assets;
    for (int i = 0; i < 5; ++i) {
        LibraryAsset asset = edited(makeAsset(QStringLiteral("/gone/IMG_%1.JPG").arg(i)));
        asset.capturedAt = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC).addSecs(-60LL * i);
        asset.previewPath = QStringLiteral("/cache/p%1.jpg").arg(i);
        assets.append(asset);
    }
    assets[4].capturedAt.reset();
    assets[4].thumbnailPath.reset();
    store->upsertAssets({assets[3], assets[0], assets[4], assets[2], assets[1]});

    QList<LibraryAsset> read = store->assetCacheLocations(3, 0);
    read += store->assetCacheLocations(3, 3);
    ASSERT_EQ(read.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(read[i].id, assets[i].id);
        EXPECT_EQ(read[i].filePath, assets[i].filePath);
        EXPECT_EQ(read[i].capturedAt, assets[i].capturedAt);
        EXPECT_EQ(read[i].previewPath, assets[i].previewPath);
        EXPECT_EQ(read[i].thumbnailPath, assets[i].thumbnailPath);
        EXPECT_TRUE(read[i].fileName.isEmpty()); // not read
    }

    const QList<LibraryAsset> whole = store->assetsWithIDs({assets[2].id, makeUuid(), assets[0].id});
    ASSERT_EQ(whole.size(), 2);
    EXPECT_EQ(whole[0], *store->assetByID(assets[2].id));
    EXPECT_EQ(whole[1].captionText, assets[0].captionText);
    EXPECT_TRUE(store->assetsWithIDs({}).isEmpty());

    // More identifiers than one statement takes.
    QList<QUuid> many(1200);
    for (QUuid& id : many) {
        id = makeUuid();
    }
    many[1100] = assets[1].id;
    const QList<LibraryAsset> found = store->assetsWithIDs(many);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().id, assets[1].id);
}

} // namespace
