/*
 * Maps each export format to its raw text, display title, hash and JSON value, and reads formats
 * and export specifications back from that text and JSON. The raw text is the one key for a
 * format: parsing, hashing and JSON all go through rawValue, so a format written by toJson reads
 * back as itself. A specification is stored as an object with "format", "quality" and
 * "includeMetadata" keys.
 */
#include "rendering/ExportFormat.h"

#include "core/Error.h"
#include "core/Hashing.h"
#include "core/Json.h"

namespace tavrin {

QString rawValue(ExportFormat format) {
    switch (format) {
    case ExportFormat::jpeg: return QStringLiteral("jpeg");
    case ExportFormat::png: return QStringLiteral("png");
    case ExportFormat::original: return QStringLiteral("original");
    }
    // Reached only for a value outside the three enumerators; no format parses from the result.
    return {};
}

std::optional<ExportFormat> exportFormatFromRaw(const QString& raw) {
    // Only formats listed in kAllExportFormats are recognised; for example "JPEG" matches none,
    // because only "jpeg" equals rawValue(jpeg).
    for (ExportFormat format : kAllExportFormats) {
        if (raw == rawValue(format)) {
            return format;
        }
    }
    return std::nullopt;
}

QString title(ExportFormat format) {
    switch (format) {
    case ExportFormat::jpeg: return QStringLiteral("JPEG");
    case ExportFormat::png: return QStringLiteral("PNG");
    case ExportFormat::original: return QStringLiteral("Original");
    }
    return {};
}

size_t hashValue(ExportFormat format) noexcept {
    return hashValue(rawValue(format));
}

QJsonValue toJson(ExportFormat format) {
    return rawValue(format);
}

ExportFormat exportFormatFromJson(const QJsonValue& value) {
    const QString raw = json::stringValue(value, QStringLiteral("format"));
    if (const auto format = exportFormatFromRaw(raw)) {
        return *format;
    }
    // For example a value of "gif" throws with the message naming "gif".
    throw DecodingError(QStringLiteral("Unknown export format \"%1\"").arg(raw));
}

QJsonObject ExportSpecification::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("format"), tavrin::toJson(format));
    o.insert(QStringLiteral("quality"), quality);
    o.insert(QStringLiteral("includeMetadata"), includeMetadata);
    return o;
}

ExportSpecification ExportSpecification::fromJson(const QJsonObject& o) {
    ExportSpecification s;
    // The format goes through exportFormatFromJson, so an unknown format text fails the whole
    // object.
    s.format = exportFormatFromJson(json::requireValue(o, QStringLiteral("format")));
    s.quality = json::requireDouble(o, QStringLiteral("quality"));
    s.includeMetadata = json::requireBool(o, QStringLiteral("includeMetadata"));
    return s;
}

size_t hashValue(const ExportSpecification& s) noexcept {
    // Hashes exactly the three fields the defaulted operator== compares, so equal specifications
    // hash alike.
    return hashFields(s.format, s.quality, s.includeMetadata);
}

} // namespace tavrin
