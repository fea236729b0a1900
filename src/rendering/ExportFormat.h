#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>

namespace tavrin {

// The file format an asset could be exported in.
enum class ExportFormat { jpeg, png, original };

inline constexpr std::array<ExportFormat, 3> kAllExportFormats{ExportFormat::jpeg, ExportFormat::png,
                                                                ExportFormat::original};

QString rawValue(ExportFormat format);
// Exact, case-sensitive; any other text gives no format.
std::optional<ExportFormat> exportFormatFromRaw(const QString& raw);
QString title(ExportFormat format);
size_t hashValue(ExportFormat format) noexcept;
QJsonValue toJson(ExportFormat format);
// Fails with DecodingError for a non-string or an unknown raw value.
ExportFormat exportFormatFromJson(const QJsonValue& value);

// How an asset could be exported: format, encoder quality and whether metadata goes along.
struct ExportSpecification {
    ExportFormat format = ExportFormat::jpeg;
    double quality = 0;
    bool includeMetadata = false;

    bool operator==(const ExportSpecification& other) const = default;

    QJsonObject toJson() const;
    // All three keys are required.
    static ExportSpecification fromJson(const QJsonObject& object);
};
size_t hashValue(const ExportSpecification& specification) noexcept;

} // namespace tavrin
