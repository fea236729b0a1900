/*
 * Converts an AIProfileApplicationResult to and from a JSON object, and hashes it so that equal
 * results hash alike. Reading needs all three keys and each identifier to parse, or it throws
 * DecodingError.
 */
#include "develop/AIProfileApplicationResult.h"

#include "core/Error.h"
#include "core/Hashing.h"
#include "core/Identifiers.h"
#include "core/Json.h"

#include <QJsonArray>
#include <QStringList>
#include <algorithm>

namespace tavrin {

QJsonObject AIProfileApplicationResult::toJson() const {
    QStringList ids;
    for (const QUuid& id : updatedAssetIDs) {
        ids.append(uuidText(id));
    }
    // Sorting the identifier text gives equal sets the same JSON array, whatever order the set
    // yields them in.
    std::sort(ids.begin(), ids.end());
    QJsonObject object;
    object.insert(QStringLiteral("profileName"), profileName);
    object.insert(QStringLiteral("requestedCount"), requestedCount);
    object.insert(QStringLiteral("updatedAssetIDs"), QJsonArray::fromStringList(ids));
    return object;
}

AIProfileApplicationResult AIProfileApplicationResult::fromJson(const QJsonObject& object) {
    AIProfileApplicationResult result;
    result.profileName = json::requireString(object, QStringLiteral("profileName"));
    result.requestedCount = int(json::requireInt(object, QStringLiteral("requestedCount")));
    for (const QString& text : json::requireStringArray(object, QStringLiteral("updatedAssetIDs"))) {
        const std::optional<QUuid> id = parseUuid(text);
        if (!id) {
            throw DecodingError(QStringLiteral("\"updatedAssetIDs\" holds a value that is not an identifier."));
        }
        // An identifier listed twice collapses into one set entry.
        result.updatedAssetIDs.insert(*id);
    }
    return result;
}

size_t hashValue(const AIProfileApplicationResult& result) noexcept {
    // Independent of the set's order.
    size_t ids = 0;
    for (const QUuid& id : result.updatedAssetIDs) {
        // Summing does not depend on the visiting order, whereas chaining hashCombine over the set
        // would.
        ids += hashValue(id);
    }
    return hashCombine(hashFields(result.profileName, result.requestedCount), ids);
}

} // namespace tavrin
