#include "CatalogTestSupport.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

class CatalogSchemaTest : public test::CatalogTest {
protected:
    // Every row of every catalog table, so that two states of a file can be compared.
    QStringList dump() const {
        SQLiteConnection db = rawConnection();
        QStringList lines;
        for (const QString& sql : {QStringLiteral("SELECT type || name || ifnull(sql, '') FROM sqlite_schema ORDER BY name"),
                                   QStringLiteral("SELECT rowid || id || file_path || content_checksum FROM assets ORDER BY rowid"),
                                   QStringLiteral("SELECT rowid || asset_id || file_name FROM asset_search ORDER BY rowid"),
                                   QStringLiteral("SELECT asset_id || crop_x || crop_y || crop_width || crop_height || "
                                                  "crop_amount || sharpen_detail FROM develop_adjustments ORDER BY asset_id")}) {
            lines += queryRows<QString>(db.handle(), sql, SQLiteBinders{}, [](sqlite3_stmt* s) { return columnText(s, 0); });
        }
        return lines;
    }

    // An `assets` table as an older version wrote it: the 26 older columns, without the checksum.
    void createOlderAssetsTable(bool withLongitude = true) const {
        exec(QStringLiteral("CREATE TABLE assets (id TEXT PRIMARY KEY NOT NULL, file_path TEXT NOT NULL, "
                            "file_name TEXT NOT NULL, file_format TEXT NOT NULL, file_size INTEGER NOT NULL, "
                            "captured_at INTEGER, camera_make TEXT NOT NULL, camera_model TEXT NOT NULL, "
                            "lens TEXT NOT NULL, iso TEXT NOT NULL, aperture TEXT NOT NULL, shutter_speed TEXT NOT NULL, "
                            "focal_length TEXT NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL, "
                            "rating INTEGER NOT NULL, is_picked INTEGER NOT NULL, is_rejected INTEGER NOT NULL, "
                            "user_tags TEXT NOT NULL, classification_tags TEXT NOT NULL, "
                            "classification_state TEXT NOT NULL DEFAULT 'unclassified', caption_text TEXT NOT NULL, "
                            "thumbnail_path TEXT, preview_path TEXT, gps_latitude REAL") +
             (withLongitude ? QStringLiteral(", gps_longitude REAL)") : QStringLiteral(")")));
    }

    void insertOlderAsset(const QString& id, const QString& path, int rating) const {
        exec(QStringLiteral("INSERT INTO assets (id, file_path, file_name, file_format, file_size, camera_make, "
                            "camera_model, lens, iso, aperture, shutter_speed, focal_length, width, height, rating, "
                            "is_picked, is_rejected, user_tags, classification_tags, caption_text) VALUES ('%1', '%2', "
                            "'x.jpg', 'JPG', 1, '', '', '', '', '', '', '', 1, 1, %3, 0, 0, '', '[]', '')")
                 .arg(id, path)
                 .arg(rating));
    }
};

TEST_F(CatalogSchemaTest, NewFileGetsEveryTableAndIndex) {
    openStore();
    const QStringList names = [&] {
        SQLiteConnection db = rawConnection();
        return queryRows<QString>(db.handle(), QStringLiteral("SELECT name FROM sqlite_schema WHERE name NOT LIKE 'asset_search_%' ORDER BY name"),
                                  SQLiteBinders{}, [](sqlite3_stmt* s) { return columnText(s, 0); });
    }();
    EXPECT_EQ(names, (QStringList{QStringLiteral("asset_search"), QStringLiteral("assets"),
                                  QStringLiteral("assets_camera_model_index"), QStringLiteral("assets_captured_at_index"),
                                  QStringLiteral("assets_content_checksum_index"), QStringLiteral("assets_file_path_index"),
                                  QStringLiteral("assets_picked_index"),
                                  QStringLiteral("develop_adjustments"), QStringLiteral("sqlite_autoindex_assets_1"),
                                  QStringLiteral("sqlite_autoindex_develop_adjustments_1")}));
    SQLiteConnection db = rawConnection();
    EXPECT_EQ(tableColumns(QStringLiteral("assets"), db.handle()).size(), 27);
    EXPECT_EQ(tableColumns(QStringLiteral("develop_adjustments"), db.handle()).size(), 24);
}

TEST_F(CatalogSchemaTest, OlderAssetsTableGainsTheChecksumAndKeepsItsRows) {
    createOlderAssetsTable();
    insertOlderAsset(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), QStringLiteral("/p/x.jpg"), 4);
    openStore();
    const auto asset = store->assetByFilePath(QStringLiteral("/p/x.jpg"));
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->rating, 4);
    EXPECT_EQ(asset->contentChecksum, QString());
    // The rebuilt full-text row makes it searchable.
    LibrarySearchState search;
    search.query = QStringLiteral("x.jpg");
    EXPECT_EQ(store->countAssets(search), 1);
}

TEST_F(CatalogSchemaTest, AssetsTableMissingAnOlderColumnIsRebuiltAndDevelopRowsStay) {
    createOlderAssetsTable(/*withLongitude*/ false);
    insertOlderAsset(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), QStringLiteral("/p/x.jpg"), 4);
    exec(QStringLiteral("CREATE TABLE develop_adjustments (asset_id TEXT PRIMARY KEY NOT NULL, exposure_ev REAL NOT NULL DEFAULT 0)"));
    exec(QStringLiteral("INSERT INTO develop_adjustments (asset_id, exposure_ev) VALUES ('0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D', 1.5)"));
    openStore();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets")), 0);
    const auto adjustments = store->developAdjustments(*parseUuid(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D")));
    ASSERT_TRUE(adjustments);
    EXPECT_EQ(adjustments->exposureEV, 1.5);
    SQLiteConnection db = rawConnection();
    EXPECT_TRUE(tableColumns(QStringLiteral("assets"), db.handle()).contains(QStringLiteral("gps_longitude")));
}

TEST_F(CatalogSchemaTest, LegacyInsetCropBecomesARectangle) {
    exec(QStringLiteral("CREATE TABLE develop_adjustments (asset_id TEXT PRIMARY KEY NOT NULL, "
                        "exposure_ev REAL NOT NULL DEFAULT 0, crop_amount REAL NOT NULL DEFAULT 0)"));
    exec(QStringLiteral("INSERT INTO develop_adjustments (asset_id, crop_amount) VALUES ('a', 0.1), ('b', 0.6), ('c', 0)"));
    openStore();
    SQLiteConnection db = rawConnection();
    const auto rows = queryRows<QList<double>>(
        db.handle(), QStringLiteral("SELECT crop_x, crop_y, crop_width, crop_height, sharpen_detail FROM develop_adjustments ORDER BY asset_id"),
        SQLiteBinders{}, [](sqlite3_stmt* s) {
            QList<double> v;
            for (int i = 0; i < 5; ++i) {
                v.append(sqlite3_column_double(s, i));
            }
            return v;
        });
    ASSERT_EQ(rows.size(), 3);
    const QList<QList<double>> expected{{0.1, 0.1, 0.8, 0.8, 40}, {0.6, 0.6, 0.02, 0.02, 40}, {0, 0, 1, 1, 40}};
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(rows[r][i], expected[r][i], 1e-12) << "row " << r << " column " << i;
        }
    }
}

TEST_F(CatalogSchemaTest, SearchRowsWrittenUnderOtherRowidsAreRebuilt) {
    openStore();
    LibraryAsset asset = makeAsset(QStringLiteral("/gone/Holiday.jpg"));
    asset.userTags = {QStringLiteral("sunset")};
    store->upsertAssets({asset, makeAsset(QStringLiteral("/gone/other.jpg"))});
    store.reset();
    // The file records that its rows were compared once; later opens only check the ends.
    EXPECT_EQ(count(QStringLiteral("PRAGMA user_version")), CatalogStoreInternal::kSearchRowsAlignedVersion);
    // Rows tied to their assets only by identifier, as another writer may have left them.
    exec(QStringLiteral("DELETE FROM asset_search"));
    exec(QStringLiteral("INSERT INTO asset_search (rowid, asset_id, file_name, user_tags, classification_tags, "
                        "caption_text, camera_make, camera_model, lens) SELECT rowid + 100, id, file_name, "
                        "replace(user_tags, ',', ' '), '', caption_text, camera_make, camera_model, lens FROM assets"));
    openStore();
    LibrarySearchState search;
    search.query = QStringLiteral("sunset");
    EXPECT_EQ(store->searchAssets(search), QList<LibraryAsset>{*store->assetByID(asset.id)});
    asset.userTags = {QStringLiteral("dawn")};
    store->upsertAssets({asset});
    EXPECT_EQ(store->countAssets(search), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM asset_search")), 2);
}

TEST_F(CatalogSchemaTest, DuplicatePathsKeepTheRowWrittenLast) {
    // An older file could hold two rows for one path: no unique index existed yet.
    createOlderAssetsTable();
    insertOlderAsset(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-000000000001"), QStringLiteral("/p/x.jpg"), 1);
    insertOlderAsset(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-000000000002"), QStringLiteral("/p/x.jpg"), 2);
    openStore();
    const auto asset = store->assetByFilePath(QStringLiteral("/p/x.jpg"));
    ASSERT_TRUE(asset);
    EXPECT_EQ(uuidText(asset->id), QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-000000000002"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM assets")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'assets_file_path_index'")), 1);
}

TEST_F(CatalogSchemaTest, OpeningAnUpToDateFileAgainChangesNothing) {
    exec(QStringLiteral("CREATE TABLE develop_adjustments (asset_id TEXT PRIMARY KEY NOT NULL, crop_amount REAL NOT NULL DEFAULT 0)"));
    exec(QStringLiteral("INSERT INTO develop_adjustments (asset_id, crop_amount) VALUES ('a', 0.2)"));
    openStore();
    LibraryAsset asset = makeAsset(QStringLiteral("/gone/a.jpg"));
    store->upsertAssets({asset});
    store.reset();
    const QStringList before = dump();
    const qint64 dataVersion = [&] {
        SQLiteConnection db = rawConnection();
        return queryCount(db.handle(), QStringLiteral("PRAGMA schema_version"));
    }();
    openStore();
    store.reset();
    EXPECT_EQ(dump(), before);
    SQLiteConnection db = rawConnection();
    EXPECT_EQ(queryCount(db.handle(), QStringLiteral("PRAGMA schema_version")), dataVersion);
}

TEST_F(CatalogSchemaTest, ADamagedCatalogFailsWithADatabaseErrorNotACrash) {
    openStore();
    QList<LibraryAsset> assets;
    for (int i = 0; i < 200; ++i) {
        assets.append(makeAsset(QStringLiteral("/gone/%1.jpg").arg(i)));
    }
    store->upsertAssets(assets);
    store.reset();
    count(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); // everything into the main file
    QFile file(databasePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    ASSERT_GT(size, 16384);
    // The schema on the first page and some data pages further on.
    for (const qint64 offset : {qint64(200), size / 2, size - 3000}) {
        file.seek(offset);
        file.write(QByteArray(1500, '\x5a'));
    }
    file.close();
    try {
        openStore();
        store->searchAssets(LibrarySearchState());
        store->countAssets(LibrarySearchState());
        FAIL() << "the damage went unnoticed";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("TavrinApp.SQLite"));
    }
}

TEST_F(CatalogSchemaTest, AFileThatIsNotADatabaseFailsClearlyAtOpen) {
    for (const QByteArray& content : {QByteArray(8192, 'x'), QByteArray("SQLite format 3") + QByteArray(1, '\0') +
                                                                  QByteArray(4080, '\xff')}) {
        QFile file(databasePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        try {
            openStore();
            FAIL() << "opening must fail";
        } catch (const SQLiteError& error) {
            EXPECT_EQ(error.domain(), QStringLiteral("TavrinApp.SQLite"));
            EXPECT_FALSE(error.description().isEmpty());
        }
    }
}

} // namespace
