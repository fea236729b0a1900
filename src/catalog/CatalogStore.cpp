#include "catalog/CatalogStore.h"

#include "core/Dates.h"
#include "core/Identifiers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cerrno>

namespace tavrin {

namespace {

const QString kAssetColumnList = QStringLiteral(
    "id, file_path, file_name, file_format, file_size, captured_at, camera_make, camera_model, lens, iso, "
    "aperture, shutter_speed, focal_length, width, height, rating, is_picked, is_rejected, user_tags, "
    "classification_tags, classification_state, caption_text, thumbnail_path, preview_path, gps_latitude, "
    "gps_longitude, content_checksum");

const QString kDevelopColumnList = QStringLiteral(
    "asset_id, exposure_ev, temperature_offset_k, tint, contrast, highlights, shadows, whites, blacks, "
    "saturation, luminance_noise_reduction, color_noise_reduction, sharpening, sharpen_radius, sharpen_detail, "
    "sharpen_mask, texture, clarity, angle_degrees, crop_x, crop_y, crop_width, crop_height, crop_amount");

const QString kSearchColumnList =
    QStringLiteral("asset_id, file_name, user_tags, classification_tags, caption_text, camera_make, camera_model, lens");

QString placeholders(int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    }
    return text;
}

const QString kSelectAssets = QStringLiteral("SELECT ") + kAssetColumnList + QStringLiteral(" FROM assets");

QString classificationTagsText(const QList<AIAnalysisTag>& tags) {
    return QString::fromUtf8(QJsonDocument(aiAnalysisTagsToJson(tags)).toJson(QJsonDocument::Compact));
}

QList<AIAnalysisTag> classificationTagsFromText(const QString& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray()) {
        return {};
    }
    try {
        return aiAnalysisTagsFromJson(document.array());
    } catch (const Error&) {
        return {};
    }
}

QStringList userTagsFromText(const QString& text) {
    QStringList tags;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty()) {
            tags.append(tag);
        }
    }
    return tags;
}

// The search row binds the identifier as stored, so a row can be rebuilt from an `assets` row
// without parsing its identifier.
void bindSearchRow(sqlite3_stmt* statement, int firstIndex, const QString& idText, const LibraryAsset& asset) {
    QStringList labels;
    labels.reserve(asset.aiAnalysisTags.size());
    for (const AIAnalysisTag& tag : asset.aiAnalysisTags) {
        labels.append(tag.label);
    }
    const QString values[] = {
        idText,
        asset.fileName,
        asset.userTags.join(QLatin1Char(' ')),
        labels.join(QLatin1Char(' ')),
        asset.captionText,
        asset.cameraMake,
        asset.cameraModel,
        asset.lens,
    };
    int index = firstIndex;
    for (const QString& value : values) {
        bindTextValue(value, statement, index++);
    }
}

// The incoming facts with the stored row's identity and the photographer's work on it.
LibraryAsset keepingStoredWork(LibraryAsset result, const LibraryAsset& stored) {
    result.id = stored.id;
    result.rating = stored.rating;
    result.isPicked = stored.isPicked;
    result.isRejected = stored.isRejected;
    result.userTags = stored.userTags;
    result.aiAnalysisTags = stored.aiAnalysisTags;
    result.aiAnalysisState = stored.aiAnalysisState;
    if (result.captionText.isEmpty()) {
        result.captionText = stored.captionText;
    }
    if (!result.thumbnailPath) {
        result.thumbnailPath = stored.thumbnailPath;
    }
    if (!result.previewPath) {
        result.previewPath = stored.previewPath;
    }
    return result;
}

} // namespace

// MARK: Lifecycle

CatalogStore::CatalogStore(const QString& databasePath) {
    executor_.run([&] {
        connection_ = SQLiteConnection::open(databasePath);
        try {
            // The schema step runs as one transaction: a failed open leaves the file as it was.
            writeTransaction(connection_, [&] {
                prepareSchema(connection_.handle());
                alignSearchRows();
            });
        } catch (...) {
            connection_.close();
            throw;
        }
    });
}

CatalogStore::~CatalogStore() {
    executor_.run([this] { connection_.close(); });
}

const QString& CatalogStore::assetColumnList() {
    return kAssetColumnList;
}

const QString& CatalogStore::developColumnList() {
    return kDevelopColumnList;
}

// The full-text rows are kept at the rowid of their `assets` row, so that a write finds the row to
// replace by rowid: `asset_id` is not indexed, and deleting by it would scan the whole index for
// every asset written. Any file in which the two tables are out of step (written before, or
// changed by the de-duplication) gets its search rows rebuilt once.
void CatalogStore::alignSearchRows() {
    sqlite3* db = connection_.handle();
    const qint64 misaligned = tavrin::queryCount(
        db, QStringLiteral("SELECT (SELECT COUNT(*) FROM asset_search) != (SELECT COUNT(*) FROM assets) "
                           "OR EXISTS (SELECT 1 FROM assets a WHERE NOT EXISTS (SELECT 1 FROM asset_search s "
                           "WHERE s.rowid = a.rowid AND s.asset_id = a.id))"));
    if (misaligned == 0) {
        return;
    }
    executeSQL(QStringLiteral("DELETE FROM asset_search"), db);
    SQLiteStatement rows(db, QStringLiteral("SELECT ") + kAssetColumnList + QStringLiteral(", rowid FROM assets"));
    while (rows.step()) {
        const LibraryAsset asset = assetFromRow(rows.get());
        const QString idText = columnText(rows.get(), 0);
        const qint64 rowid = sqlite3_column_int64(rows.get(), 27);
        executeSQL(QStringLiteral("INSERT INTO asset_search (rowid, ") + kSearchColumnList + QStringLiteral(") VALUES (") +
                       placeholders(9) + QLatin1Char(')'),
                   db, [&](sqlite3_stmt* s) {
                       bindInteger(rowid, s, 1);
                       bindSearchRow(s, 2, idText, asset);
                   });
    }
}

// MARK: Row mapping

LibraryAsset CatalogStore::assetFromRow(sqlite3_stmt* s) {
    LibraryAsset asset;
    asset.id = parseUuid(columnText(s, 0)).value_or(makeUuid());
    asset.filePath = columnText(s, 1);
    asset.fileName = columnText(s, 2);
    asset.fileFormat = columnText(s, 3);
    asset.fileSize = sqlite3_column_int64(s, 4);
    if (const auto seconds = columnOptionalInteger(s, 5)) {
        asset.capturedAt = dateFromUnixSeconds(*seconds);
    }
    asset.cameraMake = columnText(s, 6);
    asset.cameraModel = columnText(s, 7);
    asset.lens = columnText(s, 8);
    asset.iso = columnText(s, 9);
    asset.aperture = columnText(s, 10);
    asset.shutterSpeed = columnText(s, 11);
    asset.focalLength = columnText(s, 12);
    asset.width = static_cast<int>(sqlite3_column_int64(s, 13));
    asset.height = static_cast<int>(sqlite3_column_int64(s, 14));
    asset.rating = static_cast<int>(sqlite3_column_int64(s, 15));
    asset.isPicked = sqlite3_column_int64(s, 16) != 0;
    asset.isRejected = sqlite3_column_int64(s, 17) != 0;
    asset.userTags = userTagsFromText(columnText(s, 18));
    asset.aiAnalysisTags = classificationTagsFromText(columnText(s, 19));
    asset.aiAnalysisState = aiAnalysisStateFromRaw(columnText(s, 20)).value_or(AIAnalysisState::notAnalyzed);
    asset.captionText = columnText(s, 21);
    asset.thumbnailPath = columnOptionalText(s, 22);
    asset.previewPath = columnOptionalText(s, 23);
    asset.gpsLatitude = columnOptionalReal(s, 24);
    asset.gpsLongitude = columnOptionalReal(s, 25);
    asset.contentChecksum = columnText(s, 26);
    return asset;
}

void CatalogStore::bindAssetRow(sqlite3_stmt* s, const LibraryAsset& asset) {
    bindUUID(asset.id, s, 1);
    bindTextValue(asset.filePath, s, 2);
    bindTextValue(asset.fileName, s, 3);
    bindTextValue(asset.fileFormat, s, 4);
    bindInteger(asset.fileSize, s, 5);
    bindDate(asset.capturedAt, s, 6);
    bindTextValue(asset.cameraMake, s, 7);
    bindTextValue(asset.cameraModel, s, 8);
    bindTextValue(asset.lens, s, 9);
    bindTextValue(asset.iso, s, 10);
    bindTextValue(asset.aperture, s, 11);
    bindTextValue(asset.shutterSpeed, s, 12);
    bindTextValue(asset.focalLength, s, 13);
    bindInteger(asset.width, s, 14);
    bindInteger(asset.height, s, 15);
    bindInteger(asset.rating, s, 16);
    bindInteger(asset.isPicked ? 1 : 0, s, 17);
    bindInteger(asset.isRejected ? 1 : 0, s, 18);
    bindTextValue(asset.userTags.join(QLatin1Char(',')), s, 19);
    bindTextValue(classificationTagsText(asset.aiAnalysisTags), s, 20);
    bindTextValue(rawValue(asset.aiAnalysisState), s, 21);
    bindTextValue(asset.captionText, s, 22);
    bindOptionalText(asset.thumbnailPath, s, 23);
    bindOptionalText(asset.previewPath, s, 24);
    bindOptionalReal(asset.gpsLatitude, s, 25);
    bindOptionalReal(asset.gpsLongitude, s, 26);
    bindTextValue(asset.contentChecksum, s, 27);
}

void CatalogStore::bindAssetSearchRow(sqlite3_stmt* statement, const LibraryAsset& asset) {
    bindSearchRow(statement, 1, uuidText(asset.id), asset);
}

// MARK: Content checksum

QString CatalogStore::contentChecksum(const QString& filePath) {
    const QFileInfo info(filePath);
    if (filePath.isEmpty() || !info.exists()) {
        return QString();
    }
    QFile file(filePath);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        throw FileSystemError::fromErrno(QStringLiteral("Cannot read"), filePath, info.isDir() ? EISDIR : EACCES);
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError) {
        throw FileSystemError(EIO, QStringLiteral("Cannot read %1: %2").arg(filePath, file.errorString()));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// MARK: Assets

LibraryAsset CatalogStore::resolveStoredAsset(const LibraryAsset& incoming) {
    return executor_.run([&] {
        if (const std::optional<LibraryAsset> stored = assetByFilePath(incoming.filePath)) {
            QString checksum = incoming.contentChecksum;
            if (checksum.isEmpty()) {
                checksum = !stored->contentChecksum.isEmpty() ? stored->contentChecksum
                                                              : contentChecksum(incoming.filePath);
            }
            LibraryAsset result = incoming;
            result.contentChecksum = checksum;
            if (incoming.id == stored->id) {
                return result;
            }
            // A re-import of a known path: the photographer's work on the stored row stays.
            return keepingStoredWork(result, *stored);
        }

        const QString checksum =
            !incoming.contentChecksum.isEmpty() ? incoming.contentChecksum : contentChecksum(incoming.filePath);
        if (const std::optional<LibraryAsset> sameContent = assetByContentChecksum(checksum)) {
            if (sameContent->filePath.isEmpty() || QFileInfo::exists(sameContent->filePath)) {
                // A copy of a catalogued file is not catalogued a second time.
                return *sameContent;
            }
            // The catalogued file is gone and its content arrived here: the row moves with it.
            LibraryAsset moved = incoming;
            moved.contentChecksum = checksum;
            return keepingStoredWork(moved, *sameContent);
        }
        LibraryAsset result = incoming;
        result.contentChecksum = checksum;
        return result;
    });
}

void CatalogStore::upsertAsset(const LibraryAsset& incoming) {
    sqlite3* db = connection_.handle();
    const LibraryAsset resolved = resolveStoredAsset(incoming);
    const QString idText = uuidText(resolved.id);

    // The rows this write replaces (same identifier or same path) take their search rows with them.
    const QList<qint64> replaced = queryRows<qint64>(
        db, QStringLiteral("SELECT rowid FROM assets WHERE id = ? OR file_path = ?"),
        [&](sqlite3_stmt* s) {
            bindTextValue(idText, s, 1);
            bindTextValue(resolved.filePath, s, 2);
        },
        [](sqlite3_stmt* s) { return sqlite3_column_int64(s, 0); });
    for (const qint64 rowid : replaced) {
        executeSQL(QStringLiteral("DELETE FROM asset_search WHERE rowid = ?"), db,
                   [rowid](sqlite3_stmt* s) { bindInteger(rowid, s, 1); });
    }

    executeSQL(QStringLiteral("INSERT OR REPLACE INTO assets (") + kAssetColumnList + QStringLiteral(") VALUES (") +
                   placeholders(27) + QLatin1Char(')'),
               db, [&](sqlite3_stmt* s) { bindAssetRow(s, resolved); });
    const qint64 rowid = sqlite3_last_insert_rowid(db);

    executeSQL(QStringLiteral("INSERT INTO asset_search (rowid, ") + kSearchColumnList + QStringLiteral(") VALUES (") +
                   placeholders(9) + QLatin1Char(')'),
               db, [&](sqlite3_stmt* s) {
                   bindInteger(rowid, s, 1);
                   bindSearchRow(s, 2, idText, resolved);
               });
}

void CatalogStore::upsertAssets(const QList<LibraryAsset>& assets) {
    if (assets.isEmpty()) {
        return;
    }
    executor_.run([&] {
        writeTransaction(connection_, [&] {
            for (const LibraryAsset& asset : assets) {
                upsertAsset(asset);
            }
        });
    });
}

void CatalogStore::replaceAllAssets(const QList<LibraryAsset>& assets) {
    executor_.run([&] {
        sqlite3* db = connection_.handle();
        if (assets.isEmpty()) {
            executeSQL(QStringLiteral("DELETE FROM asset_search"), db);
            executeSQL(QStringLiteral("DELETE FROM assets"), db);
            executeSQL(QStringLiteral("DELETE FROM develop_adjustments"), db);
            executeSQL(QStringLiteral("VACUUM"), db);
            return;
        }
        executeSQL(QStringLiteral("DELETE FROM assets"), db);
        executeSQL(QStringLiteral("DELETE FROM asset_search"), db);
        upsertAssets(assets);
    });
}

std::optional<LibraryAsset> CatalogStore::assetByContentChecksum(const QString& checksum) {
    if (checksum.isEmpty()) {
        return std::nullopt;
    }
    const QList<LibraryAsset> rows =
        queryAssets(kSelectAssets + QStringLiteral(" WHERE content_checksum = ? LIMIT 1"),
                    [&](sqlite3_stmt* s) { bindTextValue(checksum, s, 1); });
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

void CatalogStore::setPickedRejected(const QUuid& assetID, bool isPicked, bool isRejected) {
    executor_.run([&] {
        std::optional<LibraryAsset> asset = assetByID(assetID);
        if (!asset) {
            return;
        }
        asset->isPicked = isPicked;
        asset->isRejected = isRejected;
        upsertAssets({*asset});
    });
}

void CatalogStore::deleteAssets(const QList<QUuid>& assetIDs) {
    if (assetIDs.isEmpty()) {
        return;
    }
    executor_.run([&] {
        sqlite3* db = connection_.handle();
        writeTransaction(connection_, [&] {
            for (const QUuid& id : assetIDs) {
                const auto bindID = [&](sqlite3_stmt* s) { bindUUIDParameter(s, id); };
                executeSQL(QStringLiteral("DELETE FROM asset_search WHERE rowid IN (SELECT rowid FROM assets WHERE id = ?)"),
                           db, bindID);
                executeSQL(QStringLiteral("DELETE FROM assets WHERE id = ?"), db, bindID);
                executeSQL(QStringLiteral("DELETE FROM develop_adjustments WHERE asset_id = ?"), db, bindID);
            }
        });
    });
}

std::optional<LibraryAsset> CatalogStore::assetByID(const QUuid& assetID) {
    const QList<LibraryAsset> rows = queryAssets(kSelectAssets + QStringLiteral(" WHERE id = ? LIMIT 1"),
                                                 [&](sqlite3_stmt* s) { bindUUIDParameter(s, assetID); });
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

std::optional<LibraryAsset> CatalogStore::assetByFilePath(const QString& filePath) {
    const QList<LibraryAsset> rows = queryAssets(kSelectAssets + QStringLiteral(" WHERE file_path = ? LIMIT 1"),
                                                 [&](sqlite3_stmt* s) { bindTextValue(filePath, s, 1); });
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

QList<LibraryAsset> CatalogStore::queryAssets(const QString& sql, const SQLiteBinder& binder) {
    return executor_.run([&] {
        return queryRows<LibraryAsset>(connection_.handle(), sql, binder, &CatalogStore::assetFromRow);
    });
}

QList<LibraryAsset> CatalogStore::queryAssetsWithBindings(const QString& sql, const SQLiteBinders& binders) {
    return executor_.run([&] {
        return queryRows<LibraryAsset>(connection_.handle(), sql, binders, &CatalogStore::assetFromRow);
    });
}

qint64 CatalogStore::queryCount(const QString& sql, const SQLiteBinders& binders) {
    return executor_.run([&] { return tavrin::queryCount(connection_.handle(), sql, binders); });
}

// MARK: Develop adjustments

DevelopAdjustments CatalogStore::developAdjustmentsFromRow(sqlite3_stmt* s) {
    const auto real = [s](int column) { return sqlite3_column_double(s, column); };
    DevelopCropRect crop = DevelopCropRect{real(19), real(20), real(21), real(22)}.clamped();
    if (crop.isFull()) {
        // A row that only carries the legacy inset crop.
        const double amount = real(23);
        if (amount > 0) {
            const double a = std::min(amount, 0.49);
            const double size = std::max(0.02, 1 - 2 * a);
            crop = DevelopCropRect{a, a, size, size}.clamped();
        } else {
            crop = DevelopCropRect::full();
        }
    }
    return DevelopAdjustments(real(1), real(2), real(3), real(4), real(5), real(6), real(7), real(8), real(9),
                              /*texture*/ real(16), /*clarity*/ real(17),
                              /*luminanceNoiseReduction*/ real(10), /*colorNoiseReduction*/ real(11),
                              /*sharpening*/ real(12), /*sharpenRadius*/ real(13), /*sharpenDetail*/ real(14),
                              /*sharpenMask*/ real(15), /*angleDegrees*/ real(18), crop);
}

void CatalogStore::bindDevelopAdjustments(sqlite3_stmt* s, const QUuid& assetID, const DevelopAdjustments& a) {
    bindUUID(assetID, s, 1);
    // Table order, which is not the model's order.
    const double values[] = {
        a.exposureEV,
        a.temperatureOffsetK,
        a.tint,
        a.contrast,
        a.highlights,
        a.shadows,
        a.whites,
        a.blacks,
        a.saturation,
        a.luminanceNoiseReduction,
        a.colorNoiseReduction,
        a.sharpening,
        a.sharpenRadius,
        a.sharpenDetail,
        a.sharpenMask,
        a.texture,
        a.clarity,
        a.angleDegrees,
        a.cropRect.x,
        a.cropRect.y,
        a.cropRect.width,
        a.cropRect.height,
        0, // crop_amount: the legacy inset is never written
    };
    int index = 2;
    for (const double value : values) {
        bindReal(value, s, index++);
    }
}

std::optional<DevelopAdjustments> CatalogStore::developAdjustments(const QUuid& assetID) {
    const QList<DevelopAdjustments> rows = queryDevelopAdjustments(
        QStringLiteral("SELECT ") + kDevelopColumnList + QStringLiteral(" FROM develop_adjustments WHERE asset_id = ? LIMIT 1"),
        [&](sqlite3_stmt* s) { bindUUIDParameter(s, assetID); });
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

void CatalogStore::saveDevelopAdjustments(const DevelopAdjustments& adjustments, const QUuid& assetID) {
    executor_.run([&] {
        executeSQL(QStringLiteral("INSERT OR REPLACE INTO develop_adjustments (") + kDevelopColumnList +
                       QStringLiteral(") VALUES (") + placeholders(24) + QLatin1Char(')'),
                   connection_.handle(), [&](sqlite3_stmt* s) { bindDevelopAdjustments(s, assetID, adjustments); });
    });
}

void CatalogStore::deleteDevelopAdjustments(const QUuid& assetID) {
    executor_.run([&] {
        executeSQL(QStringLiteral("DELETE FROM develop_adjustments WHERE asset_id = ?"), connection_.handle(),
                   [&](sqlite3_stmt* s) { bindUUIDParameter(s, assetID); });
    });
}

QList<DevelopAdjustments> CatalogStore::queryDevelopAdjustments(const QString& sql, const SQLiteBinder& binder) {
    return executor_.run([&] {
        return queryRows<DevelopAdjustments>(connection_.handle(), sql, binder, &CatalogStore::developAdjustmentsFromRow);
    });
}

} // namespace tavrin
