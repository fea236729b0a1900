/*
 * Typed readers over QJsonObject that turn every wrong shape into a DecodingError naming the key.
 * Each require reader goes through requireValue, which rejects a missing key, then through a
 * per-type conversion that rejects a wrong JSON type. Each optional reader first asks isMissing
 * and gives no value, else defers to the same conversion, so a present key of the wrong type still
 * throws. parseObject is the entry point for raw bytes.
 */
#include "core/Json.h"

#include "core/Identifiers.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace tavrin::json {

namespace {

// Every type mismatch ends here, with a message such as: Expected a number for "width".
[[noreturn]] void fail(const QString& what, const char* expected) {
    throw DecodingError(QStringLiteral("Expected %1 for \"%2\"").arg(QLatin1String(expected), what));
}

// Shared body of the optional readers: the key itself is passed as the `what` that names the value
// in a conversion error.
template <typename T, typename Convert>
std::optional<T> optionalOf(const QJsonObject& object, const QString& key, Convert convert) {
    if (isMissing(object, key)) {
        return std::nullopt;
    }
    return convert(object.value(key), key);
}

} // namespace

// A key that is absent, holds JSON null or is undefined counts as missing, so {"a": null} gives no
// value from an optional reader and throws from a required one.
bool isMissing(const QJsonObject& object, const QString& key) {
    const auto it = object.constFind(key);
    return it == object.constEnd() || it->isNull() || it->isUndefined();
}

QJsonValue requireValue(const QJsonObject& object, const QString& key) {
    if (isMissing(object, key)) {
        throw DecodingError(QStringLiteral("Missing key \"%1\"").arg(key));
    }
    return object.value(key);
}

QString stringValue(const QJsonValue& value, const QString& what) {
    if (!value.isString()) {
        fail(what, "a string");
    }
    return value.toString();
}

double doubleValue(const QJsonValue& value, const QString& what) {
    if (!value.isDouble()) {
        fail(what, "a number");
    }
    return value.toDouble();
}

qint64 intValue(const QJsonValue& value, const QString& what) {
    if (!value.isDouble()) {
        fail(what, "an integer");
    }
    // JSON numbers arrive as doubles, so integrality is checked on the double: 3.0 passes, 3.5
    // fails the truncation test, 2^63 fails the upper bound, and -2^63 is accepted because only
    // values below it are rejected.
    const double d = value.toDouble();
    // 2^63 as a double; anything at or past it does not fit a signed 64-bit integer.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(d) || std::trunc(d) != d || d >= limit || d < -limit) {
        fail(what, "an integer");
    }
    return value.toInteger();
}

QJsonObject objectValue(const QJsonValue& value, const QString& what) {
    if (!value.isObject()) {
        fail(what, "an object");
    }
    return value.toObject();
}

// One bad element fails the whole array, and the error names the array's key rather than the
// element's position.
QStringList stringArrayValue(const QJsonValue& value, const QString& what) {
    if (!value.isArray()) {
        fail(what, "an array");
    }
    QStringList result;
    const QJsonArray array = value.toArray();
    result.reserve(array.size());
    for (const QJsonValue& element : array) {
        result.append(stringValue(element, what));
    }
    return result;
}

QString requireString(const QJsonObject& o, const QString& k) { return stringValue(requireValue(o, k), k); }
bool requireBool(const QJsonObject& o, const QString& k) {
    const QJsonValue v = requireValue(o, k);
    if (!v.isBool()) {
        fail(k, "a boolean");
    }
    return v.toBool();
}
double requireDouble(const QJsonObject& o, const QString& k) { return doubleValue(requireValue(o, k), k); }
qint64 requireInt(const QJsonObject& o, const QString& k) { return intValue(requireValue(o, k), k); }
QJsonObject requireObject(const QJsonObject& o, const QString& k) { return objectValue(requireValue(o, k), k); }
QJsonArray requireArray(const QJsonObject& o, const QString& k) {
    const QJsonValue v = requireValue(o, k);
    if (!v.isArray()) {
        fail(k, "an array");
    }
    return v.toArray();
}
QStringList requireStringArray(const QJsonObject& o, const QString& k) {
    return stringArrayValue(requireValue(o, k), k);
}

std::optional<QString> optionalString(const QJsonObject& o, const QString& k) {
    return optionalOf<QString>(o, k, stringValue);
}
// A present value that is not a boolean still throws, from requireBool.
std::optional<bool> optionalBool(const QJsonObject& o, const QString& k) {
    if (isMissing(o, k)) {
        return std::nullopt;
    }
    return requireBool(o, k);
}
std::optional<double> optionalDouble(const QJsonObject& o, const QString& k) {
    return optionalOf<double>(o, k, doubleValue);
}
std::optional<qint64> optionalInt(const QJsonObject& o, const QString& k) {
    return optionalOf<qint64>(o, k, intValue);
}
std::optional<QJsonObject> optionalObject(const QJsonObject& o, const QString& k) {
    return optionalOf<QJsonObject>(o, k, objectValue);
}
std::optional<QJsonArray> optionalArray(const QJsonObject& o, const QString& k) {
    if (isMissing(o, k)) {
        return std::nullopt;
    }
    return requireArray(o, k);
}

// The value must first be a string and then match parseUuid's strict hyphenated form; a braced
// identifier fails with the "a UUID" message.
QUuid requireUuid(const QJsonObject& o, const QString& k) {
    const QString text = requireString(o, k);
    const std::optional<QUuid> id = parseUuid(text);
    if (!id) {
        fail(k, "a UUID");
    }
    return *id;
}

QJsonArray toArray(const QStringList& strings) {
    QJsonArray array;
    for (const QString& s : strings) {
        array.append(s);
    }
    return array;
}

// A syntax error throws with Qt's parse message; valid JSON whose top level is an array or a
// scalar throws separately, so callers only ever get an object.
QJsonObject parseObject(const QByteArray& data) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw DecodingError(QStringLiteral("Invalid JSON: %1").arg(parseError.errorString()));
    }
    if (!document.isObject()) {
        throw DecodingError(QStringLiteral("Expected a JSON object"));
    }
    return document.object();
}

} // namespace tavrin::json
