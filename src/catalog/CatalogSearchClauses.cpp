// Turning a search state into SQL over `assets`. User values only ever reach SQLite as bound
// parameters; the SQL text is assembled from the fixed clause texts below.
#include "catalog/CatalogSearchClauses.h"

#include "catalog/CatalogStoreInternal.h"

#include <QRegularExpression>
#include <limits>

namespace tavrin {

namespace {

constexpr qint64 kBytesPerMebibyte = 1'048'576;

const QString kCountFullTextMatches =
    QStringLiteral("SELECT COUNT(*) FROM asset_search WHERE asset_search MATCH ?");

QString likePattern(const QString& text) {
    return QLatin1Char('%') + text.trimmed().toLower() + QLatin1Char('%');
}

// Whole mebibytes as bytes; a size too large for 64 bits is held at the largest byte count.
qint64 byteCount(qint64 mebibytes) {
    if (mebibytes > std::numeric_limits<qint64>::max() / kBytesPerMebibyte) {
        return std::numeric_limits<qint64>::max();
    }
    return mebibytes * kBytesPerMebibyte;
}

QString whereText(const QStringList& clauses) {
    return clauses.isEmpty() ? QString() : QStringLiteral(" WHERE ") + clauses.join(QStringLiteral(" AND "));
}

} // namespace

SQLiteBinders CatalogQuery::binders() const {
    SQLiteBinders result;
    result.reserve(parameters.size());
    int index = 1;
    for (const SQLiteValue& value : parameters) {
        if (value.typeId() == QMetaType::QString) {
            result.push_back(textBinder(value.toString(), index));
        } else {
            result.push_back(integerBinder(value.toLongLong(), index));
        }
        ++index;
    }
    return result;
}

std::optional<qint64> CatalogSearchClauses::parseIntegerFilter(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QStringView digits = (trimmed.front() == QLatin1Char('+') || trimmed.front() == QLatin1Char('-'))
                                   ? QStringView(trimmed).mid(1)
                                   : QStringView(trimmed);
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10); // fails on overflow
    if (!ok || value <= 0) {
        return std::nullopt;
    }
    return value;
}

QString CatalogSearchClauses::ftsMatchExpression(const QString& query) {
    // Every term is a quoted phrase with a prefix star, so punctuation typed by the user (a file
    // name, an aperture, a hyphenated lens) is searched for rather than read as query syntax.
    // A NUL separates terms too: the text is bound up to its first NUL, which would cut a quoted
    // term open and make the whole expression a syntax error.
    static const QRegularExpression whitespace(QStringLiteral("[\\s\\x{0}]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QStringList terms;
    for (QString word : query.split(whitespace, Qt::SkipEmptyParts)) {
        word.remove(QLatin1Char('"'));
        if (!word.isEmpty()) {
            terms.append(QLatin1Char('"') + word + QStringLiteral("\"*"));
        }
    }
    return terms.join(QLatin1Char(' '));
}

CatalogSearchClauses CatalogSearchClauses::build(const LibrarySearchState& state, FullTextPlan plan) {
    CatalogSearchClauses result;
    const LibraryFilters& f = state.filters;
    const auto add = [&](const QString& clause, const QList<SQLiteValue>& values = {}) {
        result.clauses.append(clause);
        for (const SQLiteValue& value : values) {
            result.parameters.append(value);
        }
    };
    const auto addLike = [&](const QString& column, const QString& text) {
        if (!text.trimmed().isEmpty()) {
            add(QStringLiteral("lower(%1) LIKE ?").arg(column), {QVariant(likePattern(text))});
        }
    };

    // A query of nothing but quotes and blanks has no term to search for and narrows nothing.
    // Full-text rows share the rowid of their asset row (kept so by every write), so the match is
    // joined by rowid: reading each match's stored `asset_id` would cost a lookup per match. The
    // unary "+" keeps SQLite from looking the matches up, so that it walks the sort order instead.
    const QString expression = ftsMatchExpression(state.query.trimmed().toLower());
    if (!expression.isEmpty()) {
        add(plan == FullTextPlan::scanInOrder
                ? QStringLiteral("+rowid IN (SELECT rowid FROM asset_search WHERE asset_search MATCH ?)")
                : QStringLiteral("rowid IN (SELECT rowid FROM asset_search WHERE asset_search MATCH ?)"),
            {QVariant(expression)});
    }
    if (f.onlyPicked) {
        add(QStringLiteral("is_picked = 1"));
    }
    if (f.onlyRejected) {
        add(QStringLiteral("is_rejected = 1"));
    }
    if (f.tagged) {
        add(QStringLiteral("(length(trim(user_tags)) > 0 OR classification_tags != '[]')"));
    }
    if (f.minimumRating && f.maximumRating) {
        add(QStringLiteral("rating BETWEEN ? AND ?"), {QVariant(qint64(*f.minimumRating)), QVariant(qint64(*f.maximumRating))});
    } else if (f.minimumRating) {
        add(QStringLiteral("rating >= ?"), {QVariant(qint64(*f.minimumRating))});
    } else if (f.maximumRating) {
        add(QStringLiteral("rating <= ?"), {QVariant(qint64(*f.maximumRating))});
    }
    addLike(QStringLiteral("file_name"), f.fileName);
    addLike(QStringLiteral("file_format"), f.fileFormat);
    if (const auto size = parseIntegerFilter(f.minFileSizeMB)) {
        add(QStringLiteral("file_size >= ?"), {QVariant(byteCount(*size))});
    }
    if (const auto size = parseIntegerFilter(f.maxFileSizeMB)) {
        add(QStringLiteral("file_size <= ?"), {QVariant(byteCount(*size))});
    }
    if (const auto width = parseIntegerFilter(f.minWidth)) {
        add(QStringLiteral("width >= ?"), {QVariant(*width)});
    }
    if (const auto height = parseIntegerFilter(f.minHeight)) {
        add(QStringLiteral("height >= ?"), {QVariant(*height)});
    }
    addLike(QStringLiteral("camera_make"), f.cameraMake);
    addLike(QStringLiteral("camera_model"), f.cameraModel);
    addLike(QStringLiteral("lens"), f.lens);
    addLike(QStringLiteral("iso"), f.iso);
    addLike(QStringLiteral("aperture"), f.aperture);
    addLike(QStringLiteral("shutter_speed"), f.shutterSpeed);
    addLike(QStringLiteral("focal_length"), f.focalLength);
    if (!f.tagText.trimmed().isEmpty()) {
        const QString pattern = likePattern(f.tagText);
        add(QStringLiteral("(lower(user_tags) LIKE ? OR lower(classification_tags) LIKE ?)"), {QVariant(pattern), QVariant(pattern)});
    }
    if (!f.folderPath.trimmed().isEmpty()) {
        QString folder = f.folderPath;
        if (folder.endsWith(QLatin1Char('/'))) {
            folder.chop(1);
        }
        // The folder is compared exactly (case-sensitive, no wildcards): the paths that begin with
        // "<folder>/" are exactly those from "<folder>/" up to, not including, "<folder>0" ('0'
        // follows '/'), which the path index serves. Then at most two more levels below it.
        add(QStringLiteral("file_path >= ? AND file_path < ? AND "
                           "length(substr(file_path, length(?) + 2)) - "
                           "length(replace(substr(file_path, length(?) + 2), '/', '')) <= 2"),
            {QVariant(folder + QLatin1Char('/')), QVariant(folder + QLatin1Char('0')), QVariant(folder), QVariant(folder)});
    }
    return result;
}

QString CatalogSearchClauses::sortClause(LibrarySortOption option) {
    switch (option) {
    case LibrarySortOption::captureDateDescending: return QStringLiteral("captured_at DESC, file_name ASC");
    case LibrarySortOption::captureDateAscending: return QStringLiteral("captured_at ASC, file_name ASC");
    case LibrarySortOption::fileNameAscending: return QStringLiteral("lower(file_name) ASC");
    case LibrarySortOption::fileNameDescending: return QStringLiteral("lower(file_name) DESC");
    case LibrarySortOption::ratingDescending: return QStringLiteral("rating DESC, captured_at DESC, file_name ASC");
    case LibrarySortOption::ratingAscending: return QStringLiteral("rating ASC, captured_at DESC, file_name ASC");
    }
    return QStringLiteral("captured_at DESC, file_name ASC");
}

CatalogQuery CatalogSearchClauses::searchQuery(const LibrarySearchState& state, std::optional<qint64> limit,
                                               std::optional<qint64> offset, FullTextPlan plan) {
    const CatalogSearchClauses clauses = build(state, plan);
    CatalogQuery query;
    query.sql = QStringLiteral("SELECT ") + CatalogStoreInternal::assetColumnList() + QStringLiteral(" FROM assets") +
                whereText(clauses.clauses) + QStringLiteral(" ORDER BY ") + sortClause(state.sortOption);
    query.parameters = clauses.parameters;
    if (limit) {
        query.sql += QStringLiteral(" LIMIT ?");
        query.parameters.append(QVariant(*limit));
        if (offset) {
            query.sql += QStringLiteral(" OFFSET ?");
            query.parameters.append(QVariant(*offset));
        }
    }
    return query;
}

CatalogQuery CatalogSearchClauses::countQuery(const LibrarySearchState& state) {
    const CatalogSearchClauses clauses = build(state);
    if (clauses.clauses.size() == 1 && clauses.clauses.first().startsWith(QLatin1String("rowid IN"))) {
        return CatalogQuery{kCountFullTextMatches, clauses.parameters};
    }
    return CatalogQuery{QStringLiteral("SELECT COUNT(*) FROM assets") + whereText(clauses.clauses), clauses.parameters};
}

CatalogQuery CatalogSearchClauses::fullTextMatchCountQuery(const QString& expression) {
    return CatalogQuery{kCountFullTextMatches, {QVariant(expression)}};
}

} // namespace tavrin
