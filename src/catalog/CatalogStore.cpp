#include "catalog/CatalogStoreInternal.h"

#include "catalog/CatalogSearch.h"
#include "catalog/UnreadableFileError.h"

#include "core/Dates.h"
#include "core/Identifiers.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <memory>
#include <exception>
#include <thread>
#include <vector>

#include <openssl/evp.h>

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
const QString kSelectStoredRowByPath =
    QStringLiteral("SELECT ") + kAssetColumnList + QStringLiteral(", rowid FROM assets WHERE file_path = ? LIMIT 1");
const QString kSelectStoredRowsByChecksum =
    QStringLiteral("SELECT ") + kAssetColumnList + QStringLiteral(", rowid FROM assets WHERE content_checksum = ?");
const QString kInsertAsset = QStringLiteral("INSERT OR REPLACE INTO assets (") + kAssetColumnList +
                             QStringLiteral(") VALUES (") + placeholders(27) + QLatin1Char(')');
const QString kInsertSearchRow = QStringLiteral("INSERT INTO asset_search (rowid, ") + kSearchColumnList +
                                 QStringLiteral(") VALUES (") + placeholders(9) + QLatin1Char(')');
const QString kSaveDevelopAdjustments = QStringLiteral("INSERT OR REPLACE INTO develop_adjustments (") +
                                        kDevelopColumnList + QStringLiteral(") VALUES (") + placeholders(24) +
                                        QLatin1Char(')');

// The AI tags as a compact JSON array, [{"label":"…","score":0.9}]: what the JSON encoder writes,
// without building a document for every row of a batch.
void appendJsonString(QByteArray& out, const QString& text) {
    out += '"';
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += "0123456789abcdef"[(c >> 4) & 0xf];
                out += "0123456789abcdef"[c & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

QString classificationTagsText(const QList<AIAnalysisTag>& tags) {
    QByteArray out = "[";
    for (const AIAnalysisTag& tag : tags) {
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"label\":";
        appendJsonString(out, tag.label);
        out += ",\"score\":";
        // JSON has no NaN or infinity. Writing null would make the whole list unreadable, and a
        // later write of the row would then drop every tag: refuse the write instead.
        if (!std::isfinite(tag.score)) {
            throw Error(QStringLiteral("EncodingError"), 0,
                        QStringLiteral("Cannot store the AI tag \"%1\": its score is not a finite number.")
                            .arg(tag.label));
        }
        out += QByteArray::number(tag.score, 'g', QLocale::FloatingPointShortest);
        out += '}';
    }
    out += ']';
    return QString::fromUtf8(out);
}

// The array as this store writes it, [{"label":"…","score":0.9},…], with plain labels; anything
// else (escapes, other spacing or key order) gives none and goes through the full JSON reader.
std::optional<QList<AIAnalysisTag>> compactTagsFromText(QByteArrayView text) {
    constexpr QByteArrayView kLabel = "{\"label\":\"";
    constexpr QByteArrayView kScore = "\",\"score\":";
    QList<AIAnalysisTag> tags;
    if (!text.startsWith('[') || !text.endsWith(']')) {
        return std::nullopt;
    }
    qsizetype position = 1;
    while (position < text.size() - 1) {
        if (!text.sliced(position).startsWith(kLabel)) {
            return std::nullopt;
        }
        position += kLabel.size();
        const qsizetype labelEnd = text.indexOf('"', position);
        if (labelEnd < 0) {
            return std::nullopt;
        }
        const QByteArrayView label = text.sliced(position, labelEnd - position);
        if (label.contains('\\') || !text.sliced(labelEnd).startsWith(kScore)) {
            return std::nullopt;
        }
        position = labelEnd + kScore.size();
        const qsizetype scoreEnd = text.indexOf('}', position);
        if (scoreEnd < 0) {
            return std::nullopt;
        }
        bool ok = false;
        const double score = text.sliced(position, scoreEnd - position).toDouble(&ok);
        if (!ok || !std::isfinite(score)) { // "inf" and "nan" parse here but are not JSON
            return std::nullopt;
        }
        tags.append({QString::fromUtf8(label), score});
        position = scoreEnd + 1;
        if (position < text.size() - 1) {
            if (text[position] != ',' || position + 1 == text.size() - 1) { // a trailing comma is not JSON
                return std::nullopt;
            }
            ++position;
        }
    }
    return tags;
}

QList<AIAnalysisTag> classificationTagsFromText(QByteArrayView utf8) {
    if (auto tags = compactTagsFromText(utf8)) {
        return *tags;
    }
    const QJsonDocument document = QJsonDocument::fromJson(utf8.toByteArray());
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
    for (const QString& entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = entry.trimmed();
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

struct StoredRow {
    qint64 rowid = 0;
    LibraryAsset asset;
};

QList<StoredRow> storedRows(SQLiteConnection& connection, const QString& sql, const SQLiteBinder& binder) {
    return queryRows<StoredRow>(connection, sql, binder, [](sqlite3_stmt* s) {
        return StoredRow{sqlite3_column_int64(s, 27), CatalogStoreInternal::assetFromRow(s)};
    });
}

std::optional<StoredRow> storedRow(SQLiteConnection& connection, const QString& sql, const SQLiteBinder& binder) {
    const QList<StoredRow> rows = storedRows(connection, sql, binder);
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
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

CatalogStore::CatalogStore(const QString& databasePath) : connection_(std::make_unique<SQLiteConnection>()) {
    executor_.run([&] {
        *connection_ = SQLiteConnection::open(databasePath);
        try {
            // An import touches index pages all over a large catalog: a page cache of up to 64 MiB and
            // less frequent checkpoints keep a batch from re-reading and re-writing the same pages.
            executeSQL(QStringLiteral("PRAGMA cache_size=-65536"), connection_->handle());
            tavrin::queryCount(connection_->handle(), QStringLiteral("PRAGMA wal_autocheckpoint=8192"));
            // The schema step runs as one transaction: a failed open leaves the file as it was.
            writeTransaction(*connection_, [&] {
                CatalogStoreInternal::prepareSchema(connection_->handle());
                alignSearchRows();
            });
        } catch (...) {
            connection_->close();
            throw;
        }
    });
}

CatalogStore::~CatalogStore() {
    executor_.run([this] { connection_->close(); });
}

const QString& CatalogStoreInternal::assetColumnList() {
    return kAssetColumnList;
}

// The full-text rows are kept at the rowid of their `assets` row, so that a write finds the row to
// replace by rowid: `asset_id` is not indexed, and deleting by it would scan the whole index for
// every asset written. Any file in which the two tables are out of step (written before, or
// changed by the de-duplication) gets its search rows rebuilt once.
//
// Comparing every row costs most of a second on a large catalog, so it is done once per file: the
// file's user version then records that its search rows follow the rowid scheme, and later opens
// only compare the row counts and the first and last rows. This store keeps the two tables in
// step in every transaction that writes them; the schema step clears the mark when it deletes
// assets rows on its own.
void CatalogStore::alignSearchRows() {
    sqlite3* db = connection_->handle();
    const bool checkedBefore =
        tavrin::queryCount(db, QStringLiteral("PRAGMA user_version")) == CatalogStoreInternal::kSearchRowsAlignedVersion;
    bool aligned = false;
    if (checkedBefore) {
        try {
            // The shadow tables of the full-text index answer without going through its module.
            aligned = tavrin::queryCount(
                          db, QStringLiteral(
                                  "SELECT (SELECT COUNT(*) FROM assets) = (SELECT COUNT(*) FROM asset_search_docsize) "
                                  "AND (SELECT rowid || ' ' || id FROM assets ORDER BY rowid LIMIT 1) IS "
                                  "(SELECT id || ' ' || c0 FROM asset_search_content ORDER BY id LIMIT 1) "
                                  "AND (SELECT rowid || ' ' || id FROM assets ORDER BY rowid DESC LIMIT 1) IS "
                                  "(SELECT id || ' ' || c0 FROM asset_search_content ORDER BY id DESC LIMIT 1)")) != 0;
        } catch (const SQLiteError&) {
            aligned = false; // no such shadow tables: compare every row below
        }
    }
    if (!aligned) {
        qint64 misaligned = 0;
        try {
            misaligned = tavrin::queryCount(
                db, QStringLiteral("SELECT (SELECT COUNT(*) FROM asset_search_content) != (SELECT COUNT(*) FROM assets) "
                                   "OR EXISTS (SELECT 1 FROM assets a LEFT JOIN asset_search_content c ON c.id = a.rowid "
                                   "WHERE c.c0 IS NOT a.id)"));
        } catch (const SQLiteError&) {
            misaligned = tavrin::queryCount(
                db, QStringLiteral("SELECT (SELECT COUNT(*) FROM asset_search) != (SELECT COUNT(*) FROM assets) "
                                   "OR EXISTS (SELECT 1 FROM assets a WHERE NOT EXISTS (SELECT 1 FROM asset_search s "
                                   "WHERE s.rowid = a.rowid AND s.asset_id = a.id))"));
        }
        if (misaligned != 0) {
            executeSQL(QStringLiteral("DELETE FROM asset_search"), db);
            SQLiteStatement rows(db, QStringLiteral("SELECT ") + kAssetColumnList + QStringLiteral(", rowid FROM assets"));
            while (rows.step()) {
                const LibraryAsset asset = CatalogStoreInternal::assetFromRow(rows.get());
                const QString idText = columnText(rows.get(), 0);
                const qint64 rowid = sqlite3_column_int64(rows.get(), 27);
                executeSQL(kInsertSearchRow, *connection_, [&](sqlite3_stmt* s) {
                    bindInteger(rowid, s, 1);
                    bindSearchRow(s, 2, idText, asset);
                });
            }
        }
    }
    if (!checkedBefore) {
        executeSQL(QStringLiteral("PRAGMA user_version = %1").arg(CatalogStoreInternal::kSearchRowsAlignedVersion), db);
    }
}

// MARK: Row mapping

LibraryAsset CatalogStoreInternal::assetFromRow(sqlite3_stmt* s) {
    LibraryAsset asset;
    const std::optional<QUuid> id = parseUuid(columnText(s, 0));
    asset.id = id ? *id : makeUuid(); // only a damaged row pays for a random identifier
    asset.filePath = columnText(s, 1);
    asset.fileName = columnText(s, 2);
    asset.fileFormat = columnText(s, 3);
    asset.fileSize = sqlite3_column_int64(s, 4);
    if (const auto seconds = columnOptionalInteger(s, 5)) {
        asset.capturedAt = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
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
    const auto* tagsText = reinterpret_cast<const char*>(sqlite3_column_text(s, 19));
    asset.aiAnalysisTags =
        classificationTagsFromText(QByteArrayView(tagsText, tagsText ? sqlite3_column_bytes(s, 19) : 0));
    asset.aiAnalysisState = aiAnalysisStateFromRaw(columnText(s, 20)).value_or(AIAnalysisState::notAnalyzed);
    asset.captionText = columnText(s, 21);
    asset.thumbnailPath = columnOptionalText(s, 22);
    asset.previewPath = columnOptionalText(s, 23);
    asset.gpsLatitude = columnOptionalReal(s, 24);
    asset.gpsLongitude = columnOptionalReal(s, 25);
    asset.contentChecksum = columnText(s, 26);
    return asset;
}

void CatalogStoreInternal::bindAssetRow(sqlite3_stmt* s, const LibraryAsset& asset) {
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

void CatalogStoreInternal::bindAssetSearchRow(sqlite3_stmt* statement, const LibraryAsset& asset) {
    bindSearchRow(statement, 1, uuidText(asset.id), asset);
}

// MARK: Content checksum

QString CatalogStore::contentChecksum(const QString& filePath) {
    const QFileInfo info(filePath);
    if (filePath.isEmpty() || !info.exists()) {
        return QString();
    }
    // Only a regular file has content to hash: a folder cannot be read, and opening a pipe or a
    // device would block the store (and its write lock) waiting for data that may never come.
    if (!info.isFile()) {
        throw UnreadableFileError(filePath, info.isDir() ? EISDIR : EINVAL);
    }
    const int descriptor = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw UnreadableFileError(filePath, errno);
    }
    const struct Closing {
        int descriptor;
        ~Closing() { ::close(descriptor); }
    } closing{descriptor};
    // libcrypto's SHA-256 uses the processor's SHA instructions where it has them: on a camera
    // file it is about eight times faster than Qt's portable one, and every import hashes
    // every file.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw FileSystemError(ENOMEM, QStringLiteral("Cannot hash %1: no SHA-256 digest available").arg(filePath));
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t read = ::read(descriptor, buffer.data(), buffer.size());
        if (read < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw UnreadableFileError(filePath, errno);
        }
        if (read == 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(read));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
}

// MARK: Assets

CatalogStore::Resolution CatalogStore::resolve(const LibraryAsset& incoming) {
    const std::optional<StoredRow> stored =
        storedRow(*connection_, kSelectStoredRowByPath,
                  [&](sqlite3_stmt* s) { bindTextValue(incoming.filePath, s, 1); });
    if (stored) {
        QString checksum = incoming.contentChecksum;
        if (checksum.isEmpty()) {
            checksum = !stored->asset.contentChecksum.isEmpty() ? stored->asset.contentChecksum
                                                                : contentChecksum(incoming.filePath);
        }
        LibraryAsset result = incoming;
        result.contentChecksum = checksum;
        if (incoming.id == stored->asset.id) {
            return {result, stored->rowid};
        }
        // A re-import of a known path: the photographer's work on the stored row stays.
        return {keepingStoredWork(result, stored->asset), stored->rowid};
    }

    const QString checksum =
        !incoming.contentChecksum.isEmpty() ? incoming.contentChecksum : contentChecksum(incoming.filePath);
    const QList<StoredRow> sameContent =
        checksum.isEmpty() ? QList<StoredRow>{}
                           : storedRows(*connection_, kSelectStoredRowsByChecksum,
                                        [&](sqlite3_stmt* s) { bindTextValue(checksum, s, 1); });
    // A catalogued file that is gone and whose content arrived here: its row moves with it,
    // keeping the photographer's work.
    for (const StoredRow& row : sameContent) {
        if (!row.asset.filePath.isEmpty() && !QFileInfo::exists(row.asset.filePath)) {
            LibraryAsset moved = incoming;
            moved.contentChecksum = checksum;
            return {keepingStoredWork(moved, row.asset), row.rowid};
        }
    }
    // Otherwise the content is catalogued where it still is: it is not catalogued a second time,
    // and that row stays as it is.
    if (!sameContent.isEmpty()) {
        return {sameContent.first().asset, sameContent.first().rowid, true};
    }
    LibraryAsset result = incoming;
    result.contentChecksum = checksum;
    return {result, std::nullopt};
}

LibraryAsset CatalogStore::resolveStoredAsset(const LibraryAsset& incoming) {
    return executor_.run([&] { return resolve(incoming).asset; });
}

LibraryAsset CatalogStore::upsertAsset(const LibraryAsset& incoming) {
    const Resolution resolution = resolve(incoming);
    if (resolution.storedUnchanged) {
        return resolution.asset;
    }
    const LibraryAsset& resolved = resolution.asset;
    const QString idText = uuidText(resolved.id);

    // The row this write replaces takes its search row with it. Without a stored row for the path
    // or the content, only a row already holding the new identifier can be replaced.
    QList<qint64> replaced;
    if (resolution.replacedRowid) {
        replaced.append(*resolution.replacedRowid);
    } else {
        replaced = queryRows<qint64>(
            *connection_, QStringLiteral("SELECT rowid FROM assets WHERE id = ?"),
            [&](sqlite3_stmt* s) { bindTextValue(idText, s, 1); }, [](sqlite3_stmt* s) { return sqlite3_column_int64(s, 0); });
    }
    for (const qint64 rowid : replaced) {
        executeSQL(QStringLiteral("DELETE FROM asset_search WHERE rowid = ?"), *connection_,
                   [rowid](sqlite3_stmt* s) { bindInteger(rowid, s, 1); });
    }

    executeSQL(kInsertAsset, *connection_, [&](sqlite3_stmt* s) { CatalogStoreInternal::bindAssetRow(s, resolved); });
    const qint64 rowid = sqlite3_last_insert_rowid(connection_->handle());

    executeSQL(kInsertSearchRow, *connection_, [&](sqlite3_stmt* s) {
                   bindInteger(rowid, s, 1);
                   bindSearchRow(s, 2, idText, resolved);
               });
    return resolved;
}

QList<LibraryAsset> CatalogStore::withContentChecksums(const QList<LibraryAsset>& assets) {
    QList<LibraryAsset> result = assets;
    std::vector<LibraryAsset*> unhashed;
    for (LibraryAsset& asset : result) {
        if (!asset.contentChecksum.isEmpty()) {
            continue;
        }
        const QList<QString> stored = queryRows<QString>(
            *connection_, QStringLiteral("SELECT content_checksum FROM assets WHERE file_path = ? LIMIT 1"),
            [&](sqlite3_stmt* s) { bindTextValue(asset.filePath, s, 1); },
            [](sqlite3_stmt* s) { return columnText(s, 0); });
        if (stored.isEmpty() || stored.first().isEmpty()) {
            unhashed.push_back(&asset);
        }
    }
    // The files of a batch are hashed side by side: the store's other callers wait meanwhile. The
    // first failure in batch order is the one thrown, as when they were hashed one by one.
    const size_t threadCount = std::min<size_t>(unhashed.size(), 4);
    std::vector<std::exception_ptr> errors(unhashed.size());
    std::atomic<size_t> next{0};
    const auto hashSome = [&] {
        for (size_t i = next++; i < unhashed.size(); i = next++) {
            try {
                unhashed[i]->contentChecksum = contentChecksum(unhashed[i]->filePath);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threadCount; ++t) {
        helpers.emplace_back(hashSome);
    }
    hashSome();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
    return result;
}

void CatalogStore::upsertAssets(const QList<LibraryAsset>& assets) { upsertAssetsReturningStored(assets); }

QList<LibraryAsset> CatalogStore::upsertAssetsReturningStored(const QList<LibraryAsset>& assets) {
    if (assets.isEmpty()) {
        return {};
    }
    return executor_.run([&] {
        // Files are hashed before the write lock is taken: reading a large file must not keep the
        // Learn repository's writes waiting on the lock. Only this store writes `assets`, so what
        // the lookups saw still holds inside the transaction.
        const QList<LibraryAsset> hashed = withContentChecksums(assets);
        QList<LibraryAsset> stored;
        stored.reserve(hashed.size());
        writeTransaction(*connection_, [&] {
            for (const LibraryAsset& asset : hashed) {
                stored.append(upsertAsset(asset));
            }
        });
        return stored;
    });
}

void CatalogStore::replaceAllAssets(const QList<LibraryAsset>& assets) {
    executor_.run([&] {
        if (assets.isEmpty()) {
            // The three tables are emptied together; VACUUM cannot run inside a transaction.
            writeTransaction(*connection_, [&] {
                executeSQL(QStringLiteral("DELETE FROM asset_search"), connection_->handle());
                executeSQL(QStringLiteral("DELETE FROM assets"), connection_->handle());
                executeSQL(QStringLiteral("DELETE FROM develop_adjustments"), connection_->handle());
            });
            executeSQL(QStringLiteral("VACUUM"), connection_->handle());
            return;
        }
        // One transaction, so that a failing record leaves the catalog as it was instead of empty.
        // The rows are deleted first, so every file without a checksum is hashed, as in the batch.
        QList<LibraryAsset> hashed = assets;
        for (LibraryAsset& asset : hashed) {
            if (asset.contentChecksum.isEmpty()) {
                asset.contentChecksum = contentChecksum(asset.filePath);
            }
        }
        writeTransaction(*connection_, [&] {
            executeSQL(QStringLiteral("DELETE FROM assets"), connection_->handle());
            executeSQL(QStringLiteral("DELETE FROM asset_search"), connection_->handle());
            for (const LibraryAsset& asset : hashed) {
                upsertAsset(asset);
            }
        });
    });
}

std::optional<LibraryAsset> CatalogStore::assetByContentChecksum(const QString& checksum) {
    if (checksum.isEmpty()) {
        return std::nullopt;
    }
    const QList<LibraryAsset> rows =
        CatalogStoreInternal::queryAssets(*this, kSelectAssets + QStringLiteral(" WHERE content_checksum = ? LIMIT 1"),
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

std::optional<LibraryAsset> CatalogStore::updateAsset(const QUuid& assetID,
                                                     const std::function<void(LibraryAsset&)>& change) {
    return executor_.run([&]() -> std::optional<LibraryAsset> {
        std::optional<LibraryAsset> asset = assetByID(assetID);
        if (!asset) {
            return std::nullopt;
        }
        change(*asset);
        asset->id = assetID;
        upsertAssets({*asset});
        return assetByID(assetID);
    });
}

QList<std::optional<LibraryAsset>> CatalogStore::updateAssets(
    const QList<QUuid>& assetIDs, const std::function<void(qsizetype, LibraryAsset&)>& change) {
    return executor_.run([&] {
        QList<std::optional<LibraryAsset>> rows;
        QList<LibraryAsset> changed;
        rows.reserve(assetIDs.size());
        for (qsizetype i = 0; i < assetIDs.size(); ++i) {
            std::optional<LibraryAsset> asset = assetByID(assetIDs[i]);
            if (asset) {
                change(i, *asset);
                asset->id = assetIDs[i];
                changed.append(*asset);
            }
            rows.append(asset);
        }
        upsertAssets(changed);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i]) {
                rows[i] = assetByID(assetIDs[i]);
            }
        }
        return rows;
    });
}

void CatalogStore::deleteAssets(const QList<QUuid>& assetIDs) {
    if (assetIDs.isEmpty()) {
        return;
    }
    executor_.run([&] {
        writeTransaction(*connection_, [&] {
            for (const QUuid& id : assetIDs) {
                const auto bindID = [&](sqlite3_stmt* s) { bindUUIDParameter(s, id); };
                executeSQL(QStringLiteral("DELETE FROM asset_search WHERE rowid IN (SELECT rowid FROM assets WHERE id = ?)"),
                           *connection_, bindID);
                executeSQL(QStringLiteral("DELETE FROM assets WHERE id = ?"), *connection_, bindID);
                executeSQL(QStringLiteral("DELETE FROM develop_adjustments WHERE asset_id = ?"), *connection_, bindID);
            }
        });
    });
}

std::optional<LibraryAsset> CatalogStore::assetByID(const QUuid& assetID) {
    const QList<LibraryAsset> rows =
        CatalogStoreInternal::queryAssets(*this, kSelectAssets + QStringLiteral(" WHERE id = ? LIMIT 1"),
                                          [&](sqlite3_stmt* s) { bindUUIDParameter(s, assetID); });
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

std::optional<LibraryAsset> CatalogStore::assetByFilePath(const QString& filePath) {
    const QList<LibraryAsset> rows =
        CatalogStoreInternal::queryAssets(*this, kSelectAssets + QStringLiteral(" WHERE file_path = ? LIMIT 1"),
                                          [&](sqlite3_stmt* s) { bindTextValue(filePath, s, 1); });
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

QList<LibraryAsset> CatalogStore::assetsWithIDs(const QList<QUuid>& assetIDs) {
    // In statements of a bounded number of parameters, then back into the order asked for.
    constexpr qsizetype chunkSize = 500;
    QHash<QUuid, LibraryAsset> found;
    for (qsizetype first = 0; first < assetIDs.size(); first += chunkSize) {
        const qsizetype count = std::min(chunkSize, assetIDs.size() - first);
        const QList<LibraryAsset> rows = CatalogStoreInternal::queryAssets(
            *this, kSelectAssets + QStringLiteral(" WHERE id IN (") + placeholders(int(count)) + QLatin1Char(')'),
            [&](sqlite3_stmt* s) {
                for (qsizetype i = 0; i < count; ++i) {
                    bindUUID(assetIDs[first + i], s, int(i + 1));
                }
            });
        for (const LibraryAsset& row : rows) {
            found.insert(row.id, row);
        }
    }
    QList<LibraryAsset> ordered;
    ordered.reserve(found.size());
    for (const QUuid& id : assetIDs) {
        if (const auto it = found.constFind(id); it != found.constEnd()) {
            ordered.append(*it);
        }
    }
    return ordered;
}

QList<LibraryAsset> CatalogStore::assetCacheLocations(qint64 limit, qint64 offset) {
    static const QString sql =
        QStringLiteral("SELECT id, file_path, captured_at, thumbnail_path, preview_path FROM assets ORDER BY ") +
        CatalogSearchClauses::sortClause(LibrarySortOption::captureDateDescending) +
        QStringLiteral(" LIMIT ? OFFSET ?");
    return executor_.run([&] {
        SQLiteStatement statement(*connection_, sql);
        statement.bind(SQLiteBinders{integerBinder(limit, 1), integerBinder(offset, 2)});
        // Reserved up front: growing a list of records copies every record read so far.
        QList<LibraryAsset> rows;
        rows.reserve(std::clamp<qint64>(limit, 0, 100'000));
        while (statement.step()) {
            sqlite3_stmt* s = statement.get();
            LibraryAsset& asset = rows.emplace_back();
            const std::optional<QUuid> id = parseUuid(columnText(s, 0));
            asset.id = id ? *id : makeUuid();
            asset.filePath = columnText(s, 1);
            if (const auto seconds = columnOptionalInteger(s, 2)) {
                asset.capturedAt = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
            }
            asset.thumbnailPath = columnOptionalText(s, 3);
            asset.previewPath = columnOptionalText(s, 4);
        }
        return rows;
    });
}

QList<LibraryAsset> CatalogStoreInternal::queryAssets(CatalogStore& store, const QString& sql,
                                                     const SQLiteBinder& binder) {
    return store.executor_.run([&] { return queryRows<LibraryAsset>(*store.connection_, sql, binder, &assetFromRow); });
}

QList<LibraryAsset> CatalogStoreInternal::queryAssetsWithBindings(CatalogStore& store, const QString& sql,
                                                                 const SQLiteBinders& binders) {
    return store.executor_.run(
        [&] { return queryRows<LibraryAsset>(*store.connection_, sql, binders, &assetFromRow); });
}

qint64 CatalogStoreInternal::queryCount(CatalogStore& store, const QString& sql, const SQLiteBinders& binders) {
    return store.executor_.run([&] { return tavrin::queryCount(*store.connection_, sql, binders); });
}

// MARK: Search

QList<LibraryAsset> CatalogStore::searchAssets(const LibrarySearchState& state, std::optional<qint64> limit,
                                               std::optional<qint64> offset) {
    return CatalogSearch(*this).searchAssets(state, limit, offset);
}

qint64 CatalogStore::countAssets(const LibrarySearchState& state) { return CatalogSearch(*this).countAssets(state); }

// MARK: Develop adjustments

DevelopAdjustments CatalogStoreInternal::developAdjustmentsFromRow(sqlite3_stmt* s) {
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

void CatalogStoreInternal::bindDevelopAdjustments(sqlite3_stmt* s, const QUuid& assetID, const DevelopAdjustments& a) {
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
    const QList<DevelopAdjustments> rows = CatalogStoreInternal::queryDevelopAdjustments(
        *this,
        QStringLiteral("SELECT ") + kDevelopColumnList + QStringLiteral(" FROM develop_adjustments WHERE asset_id = ? LIMIT 1"),
        [&](sqlite3_stmt* s) { bindUUIDParameter(s, assetID); });
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

void CatalogStore::saveDevelopAdjustments(const DevelopAdjustments& adjustments, const QUuid& assetID) {
    executor_.run([&] {
        executeSQL(kSaveDevelopAdjustments, *connection_, [&](sqlite3_stmt* s) {
            CatalogStoreInternal::bindDevelopAdjustments(s, assetID, adjustments);
        });
    });
}

void CatalogStore::deleteDevelopAdjustments(const QUuid& assetID) {
    executor_.run([&] {
        executeSQL(QStringLiteral("DELETE FROM develop_adjustments WHERE asset_id = ?"), *connection_,
                   [&](sqlite3_stmt* s) { bindUUIDParameter(s, assetID); });
    });
}

QList<DevelopAdjustments> CatalogStoreInternal::queryDevelopAdjustments(CatalogStore& store, const QString& sql,
                                                                       const SQLiteBinder& binder) {
    return store.executor_.run(
        [&] { return queryRows<DevelopAdjustments>(*store.connection_, sql, binder, &developAdjustmentsFromRow); });
}

} // namespace tavrin
