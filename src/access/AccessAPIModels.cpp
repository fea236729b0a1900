/*
 * Decodes the access service's JSON answers into the model structs and encodes the two request
 * bodies. Each fromJson reads its keys through the json helpers, and nothing here catches their
 * exceptions, so one bad nested tag or item fails the whole response. Batch job items accept two
 * spellings for file name and error text. They take their analysis either nested under "result" or
 * flat at item level. Dates must pass a strict shape check before Qt parses them, and they are
 * returned in UTC.
 */
#include "access/AccessAPIModels.h"

#include "core/Error.h"
#include "core/Json.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace tavrin {

namespace {

// Every element must decode as an object with a label and a score. The first failure aborts the
// whole list, since nothing here catches it.
QList<AccessAIAnalysisTag> tagsFrom(const QJsonArray& array) {
    QList<AccessAIAnalysisTag> tags;
    tags.reserve(array.size());
    for (const QJsonValue& value : array) {
        tags.append(AccessAIAnalysisTag::fromJson(json::objectValue(value, QStringLiteral("tags"))));
    }
    return tags;
}

// The first of two keys that is present and not null, as optional text.
std::optional<QString> firstString(const QJsonObject& o, const QString& key, const QString& fallback) {
    // A primary key that is present and not null must be a string; one of another type fails
    // rather than falling through. For example, {"file_name": null, "filename": "a.jpg"} yields
    // "a.jpg", while an object with neither key yields nullopt.
    if (!json::isMissing(o, key)) {
        return json::requireString(o, key);
    }
    return json::optionalString(o, fallback);
}

} // namespace

QDateTime requireISODate(const QJsonObject& o, const QString& key) {
    const QString text = json::requireString(o, key);
    // The pattern demands seconds and an explicit zone, either Z or an offset. A text ending in
    // seconds with no zone is refused, even though Qt alone would read it as local time.
    static const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:?\d{2})$)"));
    QDateTime date;
    if (shape.match(text).hasMatch()) {
        date = QDateTime::fromString(text, Qt::ISODateWithMs);
    }
    // An invalid date covers two cases: a failed shape match, where date stays
    // default-constructed, and a well-shaped text Qt cannot parse, such as month 13.
    if (!date.isValid()) {
        throw DecodingError(QStringLiteral("Expected an ISO 8601 date for \"%1\"").arg(key));
    }
    // Every decoded date carries the UTC time spec, whatever offset the service wrote.
    return date.toUTC();
}

QJsonObject AccessAPIRegistrationRequest::toJson() const { return QJsonObject{{QStringLiteral("email"), email}}; }

QJsonObject AccessAPIVerificationRequest::toJson() const {
    return QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("code"), code}};
}

AccessAPIRegistrationResponse AccessAPIRegistrationResponse::fromJson(const QJsonObject& o) {
    return AccessAPIRegistrationResponse{json::requireString(o, QStringLiteral("registration_id")),
                                         json::requireString(o, QStringLiteral("status")),
                                         requireISODate(o, QStringLiteral("expires_at"))};
}

AccessAPITokenResponse AccessAPITokenResponse::fromJson(const QJsonObject& o) {
    return AccessAPITokenResponse{json::requireString(o, QStringLiteral("token")),
                                  requireISODate(o, QStringLiteral("expires_at"))};
}

AccessAIAnalysisTag AccessAIAnalysisTag::fromJson(const QJsonObject& o) {
    return AccessAIAnalysisTag{json::requireString(o, QStringLiteral("label")),
                               json::requireDouble(o, QStringLiteral("score"))};
}

AccessAIAnalysisMeta AccessAIAnalysisMeta::fromJson(const QJsonObject& o) {
    AccessAIAnalysisMeta m;
    // Only the profile may be absent or null. The lists, limit and minimum score are required, so
    // an echo missing any of them fails the whole analysis or job item that holds it.
    m.profile = json::optionalString(o, QStringLiteral("profile"));
    m.tagSets = json::requireStringArray(o, QStringLiteral("tag_sets"));
    m.extraTags = json::requireStringArray(o, QStringLiteral("extra_tags"));
    m.limit = json::requireInt(o, QStringLiteral("limit"));
    m.minScore = json::requireDouble(o, QStringLiteral("min_score"));
    return m;
}

AccessAIAnalysisResponse AccessAIAnalysisResponse::fromJson(const QJsonObject& o) {
    AccessAIAnalysisResponse r;
    r.tags = tagsFrom(json::requireArray(o, QStringLiteral("tags")));
    r.caption = json::optionalString(o, QStringLiteral("caption"));
    r.meta = AccessAIAnalysisMeta::fromJson(json::requireObject(o, QStringLiteral("meta")));
    return r;
}

AccessAPIPredictJobItemResponse AccessAPIPredictJobItemResponse::fromJson(const QJsonObject& o) {
    AccessAPIPredictJobItemResponse item;
    item.fileName = firstString(o, QStringLiteral("file_name"), QStringLiteral("filename"));
    item.status = json::requireString(o, QStringLiteral("status"));
    item.errorMessage = firstString(o, QStringLiteral("error_message"), QStringLiteral("error"));
    // A nested "result" object takes precedence, and its tags and meta are then required as in a
    // single-image answer. The flat form leaves both optional, so an item with no analysis yet
    // still decodes.
    if (const auto result = json::optionalObject(o, QStringLiteral("result"))) {
        AccessAIAnalysisResponse analysis = AccessAIAnalysisResponse::fromJson(*result);
        item.tags = analysis.tags;
        item.caption = analysis.caption;
        item.meta = analysis.meta;
    } else {
        if (const auto tags = json::optionalArray(o, QStringLiteral("tags"))) {
            item.tags = tagsFrom(*tags);
        }
        item.caption = json::optionalString(o, QStringLiteral("caption"));
        if (const auto meta = json::optionalObject(o, QStringLiteral("meta"))) {
            item.meta = AccessAIAnalysisMeta::fromJson(*meta);
        }
    }
    return item;
}

AccessAPIPredictJobResponse AccessAPIPredictJobResponse::fromJson(const QJsonObject& o) {
    AccessAPIPredictJobResponse job;
    job.jobID = json::requireString(o, QStringLiteral("job_id"));
    job.status = json::requireString(o, QStringLiteral("status"));
    job.totalItems = json::requireInt(o, QStringLiteral("total_items"));
    job.completedItems = json::requireInt(o, QStringLiteral("completed_items"));
    job.failedItems = json::requireInt(o, QStringLiteral("failed_items"));
    // Item order is kept, since mapJobResults falls back to matching items to assets by position.
    for (const QJsonValue& value : json::requireArray(o, QStringLiteral("items"))) {
        job.items.append(AccessAPIPredictJobItemResponse::fromJson(json::objectValue(value, QStringLiteral("items"))));
    }
    return job;
}

bool AccessAPIPredictJobResponse::isTerminal() const {
    // "completed" is how some deployments say "done"; polling it forever would never end.
    static const QStringList terminal{QStringLiteral("done"),   QStringLiteral("completed"),
                                      QStringLiteral("partial"), QStringLiteral("failed"),
                                      QStringLiteral("canceled"), QStringLiteral("cancelled")};
    // The status is compared lowercased, so "DONE" also ends polling. Any status not listed keeps
    // the job active.
    return terminal.contains(status.toLower());
}

} // namespace tavrin
