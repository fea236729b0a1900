/*
 * Converts the metadata engine's camera, exposure, GPS and whole-file records to and from JSON
 * objects, and hashes them. Encoding writes only the optional fields that are present. Decoding
 * reads each key with the core json helpers, which decide what counts as absent or wrongly typed.
 * The payload builds on the three nested records through shared helpers: putRecord nests their
 * objects and optionalRecord decodes them. Every hashValue covers the same members that the
 * defaulted == compares, so equal records hash equal.
 */
#include "import/MetadataEnginePayload.h"

#include "core/Hashing.h"
#include "core/Json.h"
#include "core/NumberText.h"

namespace tavrin {
namespace {

template <typename T>
void putOptional(QJsonObject& object, const QString& key, const std::optional<T>& value) {
    // An absent value leaves the key out entirely instead of writing null.
    if (value) {
        object.insert(key, *value);
    }
}

template <typename T>
void putRecord(QJsonObject& object, const QString& key, const std::optional<T>& value) {
    if (value) {
        // Each nested record encodes itself, so the payload's object holds one sub-object per
        // record that is present.
        object.insert(key, value->toJson());
    }
}

template <typename T>
std::optional<T> optionalRecord(const QJsonObject& object, const QString& key) {
    // A missing nested object leaves the record absent. An error from the nested fromJson is not
    // caught here and fails the whole decoding.
    const auto inner = json::optionalObject(object, key);
    return inner ? std::optional<T>(T::fromJson(*inner)) : std::nullopt;
}

} // namespace

QJsonObject CameraInfo::toJson() const {
    QJsonObject object;
    putOptional(object, QStringLiteral("make"), make);
    putOptional(object, QStringLiteral("model"), model);
    putOptional(object, QStringLiteral("serial_number"), serialNumber);
    putOptional(object, QStringLiteral("lens_model"), lensModel);
    putOptional(object, QStringLiteral("raw_format"), rawFormat);
    return object;
}

CameraInfo CameraInfo::fromJson(const QJsonObject& object) {
    CameraInfo info;
    info.make = json::optionalString(object, QStringLiteral("make"));
    info.model = json::optionalString(object, QStringLiteral("model"));
    info.serialNumber = json::optionalString(object, QStringLiteral("serial_number"));
    info.lensModel = json::optionalString(object, QStringLiteral("lens_model"));
    info.rawFormat = json::optionalString(object, QStringLiteral("raw_format"));
    return info;
}

size_t hashValue(const CameraInfo& v) noexcept {
    // The same five fields that == compares, so equal camera records hash equal.
    return hashFields(v.make, v.model, v.serialNumber, v.lensModel, v.rawFormat);
}

QJsonObject ExposureInfo::toJson() const {
    QJsonObject object;
    putOptional(object, QStringLiteral("aperture"), aperture);
    putOptional(object, QStringLiteral("shutter_speed"), shutterSpeed);
    putOptional(object, QStringLiteral("shutter_speed_raw"), shutterSpeedRaw);
    putOptional(object, QStringLiteral("iso"), iso);
    putOptional(object, QStringLiteral("focal_length"), focalLength);
    putOptional(object, QStringLiteral("exposure_compensation"), exposureCompensation);
    putOptional(object, QStringLiteral("white_balance"), whiteBalance);
    return object;
}

ExposureInfo ExposureInfo::fromJson(const QJsonObject& object) {
    ExposureInfo info;
    info.aperture = json::optionalDouble(object, QStringLiteral("aperture"));
    info.iso = json::optionalInt(object, QStringLiteral("iso"));
    info.focalLength = json::optionalDouble(object, QStringLiteral("focal_length"));
    info.exposureCompensation = json::optionalDouble(object, QStringLiteral("exposure_compensation"));
    info.whiteBalance = json::optionalString(object, QStringLiteral("white_balance"));
    info.shutterSpeedRaw = json::optionalString(object, QStringLiteral("shutter_speed_raw"));
    // The raw value is read without a type check, because this key may hold a string or a number.
    const QJsonValue shutter = object.value(QStringLiteral("shutter_speed"));
    // For example, a raw value of "1/250" with a numeric shutter of 0.004 decodes as "1/250". An
    // empty raw value with a string shutter of "1/60" decodes as "1/60".
    if (info.shutterSpeedRaw && !info.shutterSpeedRaw->isEmpty()) {
        // Once a non-empty raw text is present, a round trip through toJson and fromJson no longer
        // keeps a separate shutterSpeed value.
        info.shutterSpeed = info.shutterSpeedRaw;
    } else if (shutter.isString()) {
        info.shutterSpeed = shutter.toString();
    } else if (shutter.isDouble()) {
        info.shutterSpeed = shortestNumberText(shutter.toDouble());
    }
    return info;
}

size_t hashValue(const ExposureInfo& v) noexcept {
    return hashFields(v.aperture, v.shutterSpeed, v.shutterSpeedRaw, v.iso, v.focalLength, v.exposureCompensation,
                      v.whiteBalance);
}

QJsonObject GpsInfo::toJson() const {
    QJsonObject object;
    putOptional(object, QStringLiteral("latitude"), latitude);
    putOptional(object, QStringLiteral("longitude"), longitude);
    putOptional(object, QStringLiteral("altitude"), altitude);
    return object;
}

GpsInfo GpsInfo::fromJson(const QJsonObject& object) {
    GpsInfo info;
    info.latitude = json::optionalDouble(object, QStringLiteral("latitude"));
    info.longitude = json::optionalDouble(object, QStringLiteral("longitude"));
    info.altitude = json::optionalDouble(object, QStringLiteral("altitude"));
    return info;
}

size_t hashValue(const GpsInfo& v) noexcept {
    return hashFields(v.latitude, v.longitude, v.altitude);
}

QJsonObject MetadataEnginePayload::toJson() const {
    QJsonObject object;
    putRecord(object, QStringLiteral("camera"), camera);
    putRecord(object, QStringLiteral("exposure"), exposure);
    putRecord(object, QStringLiteral("gps"), gps);
    putOptional(object, QStringLiteral("width"), width);
    putOptional(object, QStringLiteral("height"), height);
    putOptional(object, QStringLiteral("orientation"), orientation);
    putOptional(object, QStringLiteral("captured_at"), capturedAt);
    // The keywords array is always written, even when empty, because fromJson requires the key;
    // the output of toJson therefore decodes again.
    object.insert(QStringLiteral("keywords"), json::toArray(keywords));
    return object;
}

MetadataEnginePayload MetadataEnginePayload::fromJson(const QJsonObject& object) {
    MetadataEnginePayload payload;
    payload.camera = optionalRecord<CameraInfo>(object, QStringLiteral("camera"));
    payload.exposure = optionalRecord<ExposureInfo>(object, QStringLiteral("exposure"));
    payload.gps = optionalRecord<GpsInfo>(object, QStringLiteral("gps"));
    payload.width = json::optionalInt(object, QStringLiteral("width"));
    payload.height = json::optionalInt(object, QStringLiteral("height"));
    payload.orientation = json::optionalInt(object, QStringLiteral("orientation"));
    payload.capturedAt = json::optionalString(object, QStringLiteral("captured_at"));
    // This is the one required key: if it is absent, the whole payload fails to decode.
    payload.keywords = json::requireStringArray(object, QStringLiteral("keywords"));
    return payload;
}

MetadataEnginePayload MetadataEnginePayload::fromJsonText(const QByteArray& text) {
    // Text that is not a single JSON object is refused by json::parseObject before any field is
    // read.
    return fromJson(json::parseObject(text));
}

size_t hashValue(const MetadataEnginePayload& v) noexcept {
    // Nested records hash through their own hashValue overloads, reached via hashFields on the
    // optionals.
    return hashFields(v.camera, v.exposure, v.gps, v.width, v.height, v.orientation, v.capturedAt, v.keywords);
}

} // namespace tavrin
