#pragma once

#include "core/Error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QUuid>
#include <optional>

// Strict readers for JSON objects: a required key must be present and not null, a present key
// must hold the expected type, integers must be integral. Unknown keys are ignored.
namespace tavrin::json {

bool isMissing(const QJsonObject& object, const QString& key);

QJsonValue requireValue(const QJsonObject& object, const QString& key);

QString requireString(const QJsonObject& object, const QString& key);
std::optional<QString> optionalString(const QJsonObject& object, const QString& key);

bool requireBool(const QJsonObject& object, const QString& key);
std::optional<bool> optionalBool(const QJsonObject& object, const QString& key);

double requireDouble(const QJsonObject& object, const QString& key);
std::optional<double> optionalDouble(const QJsonObject& object, const QString& key);

qint64 requireInt(const QJsonObject& object, const QString& key);
std::optional<qint64> optionalInt(const QJsonObject& object, const QString& key);

QJsonObject requireObject(const QJsonObject& object, const QString& key);
std::optional<QJsonObject> optionalObject(const QJsonObject& object, const QString& key);

QJsonArray requireArray(const QJsonObject& object, const QString& key);
std::optional<QJsonArray> optionalArray(const QJsonObject& object, const QString& key);

QStringList requireStringArray(const QJsonObject& object, const QString& key);

QUuid requireUuid(const QJsonObject& object, const QString& key);

// Element conversions, for arrays and bare values; `what` names the value in the error.
QString stringValue(const QJsonValue& value, const QString& what);
double doubleValue(const QJsonValue& value, const QString& what);
qint64 intValue(const QJsonValue& value, const QString& what);
QJsonObject objectValue(const QJsonValue& value, const QString& what);
QStringList stringArrayValue(const QJsonValue& value, const QString& what);

QJsonArray toArray(const QStringList& strings);

// Parses a whole document that must be an object.
QJsonObject parseObject(const QByteArray& data);

} // namespace tavrin::json
