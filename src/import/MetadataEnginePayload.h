#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin {

// Camera facts of one file as the metadata engine reports them.
struct CameraInfo {
    std::optional<QString> make;
    std::optional<QString> model;
    std::optional<QString> serialNumber;
    std::optional<QString> lensModel;
    std::optional<QString> rawFormat;

    bool operator==(const CameraInfo& other) const = default;

    QJsonObject toJson() const;
    static CameraInfo fromJson(const QJsonObject& object);
};
size_t hashValue(const CameraInfo& value) noexcept;

struct ExposureInfo {
    std::optional<double> aperture;
    std::optional<QString> shutterSpeed;
    std::optional<QString> shutterSpeedRaw;
    std::optional<qint64> iso;
    std::optional<double> focalLength;
    std::optional<double> exposureCompensation;
    std::optional<QString> whiteBalance;

    bool operator==(const ExposureInfo& other) const = default;

    QJsonObject toJson() const;
    // Strict, except for "shutter_speed": a non-empty "shutter_speed_raw" wins, else a string is
    // taken as it stands, a number as its shortest text (250 -> "250.0"), anything else is absent.
    static ExposureInfo fromJson(const QJsonObject& object);
};
size_t hashValue(const ExposureInfo& value) noexcept;

struct GpsInfo {
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> altitude;

    bool operator==(const GpsInfo& other) const = default;

    QJsonObject toJson() const;
    static GpsInfo fromJson(const QJsonObject& object);
};
size_t hashValue(const GpsInfo& value) noexcept;

// The decoded metadata object of one file. Absent or null keys leave a field absent, a key of
// the wrong type fails the decoding, unknown keys are ignored; only "keywords" is required.
struct MetadataEnginePayload {
    std::optional<CameraInfo> camera;
    std::optional<ExposureInfo> exposure;
    std::optional<GpsInfo> gps;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> orientation;
    std::optional<QString> capturedAt;
    QStringList keywords;

    bool operator==(const MetadataEnginePayload& other) const = default;

    QJsonObject toJson() const;
    // Throws DecodingError.
    static MetadataEnginePayload fromJson(const QJsonObject& object);
    static MetadataEnginePayload fromJsonText(const QByteArray& text);
};
size_t hashValue(const MetadataEnginePayload& value) noexcept;

} // namespace tavrin
