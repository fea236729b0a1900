// Creating and migrating the catalog's tables.
#include "catalog/CatalogStoreInternal.h"

#include <array>

namespace tavrin {

namespace {

// The columns every `assets` table had before the content checksum; a table lacking any of them is
// rebuilt empty (the next import fills it again).
constexpr std::array<const char*, 26> kOlderAssetColumns{
    "id",           "file_path",     "file_name",    "file_format",        "file_size",
    "captured_at",  "camera_make",   "camera_model", "lens",               "iso",
    "aperture",     "shutter_speed", "focal_length", "width",              "height",
    "rating",       "is_picked",     "is_rejected",  "user_tags",          "classification_tags",
    "classification_state", "caption_text", "thumbnail_path", "preview_path", "gps_latitude",
    "gps_longitude",
};

struct DevelopColumn {
    const char* name;
    const char* defaultValue;
};

// Every column after `asset_id`, with the SQL default a row gets when an older table gains it.
constexpr std::array<DevelopColumn, 23> kDevelopColumns{{
    {"exposure_ev", "0"},
    {"temperature_offset_k", "0"},
    {"tint", "0"},
    {"contrast", "0"},
    {"highlights", "0"},
    {"shadows", "0"},
    {"whites", "0"},
    {"blacks", "0"},
    {"saturation", "1"},
    {"luminance_noise_reduction", "0"},
    {"color_noise_reduction", "0"},
    {"sharpening", "200"},
    {"sharpen_radius", "0.5"},
    {"sharpen_detail", "40"},
    {"sharpen_mask", "0"},
    {"texture", "0"},
    {"clarity", "0"},
    {"angle_degrees", "0"},
    {"crop_x", "0"},
    {"crop_y", "0"},
    {"crop_width", "1"},
    {"crop_height", "1"},
    {"crop_amount", "0"},
}};

const QString kCreateAssets = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS assets ("
    "id TEXT PRIMARY KEY NOT NULL, "
    "file_path TEXT NOT NULL, "
    "file_name TEXT NOT NULL, "
    "file_format TEXT NOT NULL, "
    "file_size INTEGER NOT NULL, "
    "captured_at INTEGER, "
    "camera_make TEXT NOT NULL, "
    "camera_model TEXT NOT NULL, "
    "lens TEXT NOT NULL, "
    "iso TEXT NOT NULL, "
    "aperture TEXT NOT NULL, "
    "shutter_speed TEXT NOT NULL, "
    "focal_length TEXT NOT NULL, "
    "width INTEGER NOT NULL, "
    "height INTEGER NOT NULL, "
    "rating INTEGER NOT NULL, "
    "is_picked INTEGER NOT NULL, "
    "is_rejected INTEGER NOT NULL, "
    "user_tags TEXT NOT NULL, "
    "classification_tags TEXT NOT NULL, "
    "classification_state TEXT NOT NULL DEFAULT 'unclassified', "
    "caption_text TEXT NOT NULL, "
    "thumbnail_path TEXT, "
    "preview_path TEXT, "
    "gps_latitude REAL, "
    "gps_longitude REAL, "
    "content_checksum TEXT NOT NULL DEFAULT '')");

QString createDevelopAdjustmentsSQL() {
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS develop_adjustments (asset_id TEXT PRIMARY KEY NOT NULL");
    for (const DevelopColumn& column : kDevelopColumns) {
        sql += QStringLiteral(", %1 REAL NOT NULL DEFAULT %2")
                   .arg(QLatin1String(column.name), QLatin1String(column.defaultValue));
    }
    sql += QLatin1Char(')');
    return sql;
}

} // namespace

void CatalogStoreInternal::prepareSchema(sqlite3* connection) {
    // 1. Rebuild check: an `assets` table without every older column cannot be migrated in place.
    // `develop_adjustments` is never dropped, so edits survive a rebuild.
    const QSet<QString> assetColumns = tableColumns(QStringLiteral("assets"), connection);
    bool complete = true;
    for (const char* column : kOlderAssetColumns) {
        complete = complete && assetColumns.contains(QLatin1String(column));
    }
    if (!complete) {
        executeSQL(QStringLiteral("DROP TABLE IF EXISTS asset_search"), connection);
        executeSQL(QStringLiteral("DROP TABLE IF EXISTS assets"), connection);
        executeSQL(QStringLiteral("PRAGMA user_version = 0"), connection);
    }

    // 2, 3
    executeSQL(kCreateAssets, connection);
    migrateAssetsTable(connection);

    // 4, 5
    executeSQL(createDevelopAdjustmentsSQL(), connection);
    migrateDevelopAdjustmentsTable(connection);

    // 6. One row per path: the row written last survives, so the unique index can be built. Once
    // that index exists no path can repeat, and the scan is skipped.
    const bool pathsUnique =
        tavrin::queryCount(connection, QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index' AND "
                                              "name = 'assets_file_path_index' AND tbl_name = 'assets'")) > 0;
    if (!pathsUnique) {
        executeSQL(QStringLiteral("DELETE FROM assets WHERE rowid NOT IN "
                                  "(SELECT MAX(rowid) FROM assets GROUP BY file_path)"),
                   connection);
        executeSQL(QStringLiteral("PRAGMA user_version = 0"), connection);
    }

    // 7, 8, 9
    executeSQL(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS assets_file_path_index ON assets(file_path)"),
               connection);
    executeSQL(QStringLiteral("CREATE INDEX IF NOT EXISTS assets_content_checksum_index ON assets(content_checksum)"),
               connection);
    // The default order (newest first): the first page of a large catalog is read, not sorted.
    executeSQL(QStringLiteral("CREATE INDEX IF NOT EXISTS assets_captured_at_index ON assets(captured_at DESC, file_name)"),
               connection);
    // The picked assets in the default order, with their rating: the picked filter (with or without a
    // rating range) is counted and paged from this small index instead of scanning every row.
    executeSQL(QStringLiteral("CREATE INDEX IF NOT EXISTS assets_picked_index ON assets(captured_at DESC, file_name, "
                              "rating) WHERE is_picked = 1"),
               connection);
    // The camera model filter is a LIKE that no index can seek; reading its column from this index
    // instead of from each row makes the scan a fraction of the table's size.
    executeSQL(QStringLiteral("CREATE INDEX IF NOT EXISTS assets_camera_model_index ON assets(camera_model)"), connection);
    executeSQL(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS asset_search USING fts5("
                              "asset_id UNINDEXED, file_name, user_tags, classification_tags, caption_text, "
                              "camera_make, camera_model, lens)"),
               connection);
}

void CatalogStoreInternal::migrateAssetsTable(sqlite3* connection) {
    const QSet<QString> columns = tableColumns(QStringLiteral("assets"), connection);
    if (!columns.isEmpty() && !columns.contains(QStringLiteral("content_checksum"))) {
        executeSQL(QStringLiteral("ALTER TABLE assets ADD COLUMN content_checksum TEXT NOT NULL DEFAULT ''"),
                   connection);
    }
}

void CatalogStoreInternal::migrateDevelopAdjustmentsTable(sqlite3* connection) {
    const QSet<QString> columns = tableColumns(QStringLiteral("develop_adjustments"), connection);
    if (columns.isEmpty()) {
        return;
    }
    for (const DevelopColumn& column : kDevelopColumns) {
        if (!columns.contains(QLatin1String(column.name))) {
            executeSQL(QStringLiteral("ALTER TABLE develop_adjustments ADD COLUMN %1 REAL NOT NULL DEFAULT %2")
                           .arg(QLatin1String(column.name), QLatin1String(column.defaultValue)),
                       connection);
        }
    }
    if (columns.contains(QStringLiteral("crop_amount"))) {
        // The legacy crop was one inset on all four sides. Rows already converted are left alone,
        // so a later open writes nothing.
        executeSQL(QStringLiteral(
                       "UPDATE develop_adjustments SET crop_x = crop_amount, crop_y = crop_amount, "
                       "crop_width = MAX(0.02, 1 - 2 * crop_amount), crop_height = MAX(0.02, 1 - 2 * crop_amount) "
                       "WHERE crop_amount > 0 AND (crop_x IS NOT crop_amount OR crop_y IS NOT crop_amount "
                       "OR crop_width IS NOT MAX(0.02, 1 - 2 * crop_amount) "
                       "OR crop_height IS NOT MAX(0.02, 1 - 2 * crop_amount))"),
                   connection);
    }
}

} // namespace tavrin
