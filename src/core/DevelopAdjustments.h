#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>

namespace tavrin {

// A crop rectangle in fractions of the image's width and height, origin at the top left.
struct DevelopCropRect {
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;

    // The whole image, (0, 0, 1, 1).
    static DevelopCropRect full() { return {}; }

    // Within 0.0001 of the full frame on every edge (strictly).
    bool isFull() const;

    // The one crop normalisation: the size into 0.02…1 first, then the position so that the
    // rectangle stays inside the image. The size is never shrunk to make a position fit.
    DevelopCropRect clamped() const;

    // Numeric comparison: +0 equals −0, NaN equals nothing.
    bool operator==(const DevelopCropRect& other) const = default;

    QJsonObject toJson() const;
    // All four keys are required; the values are taken as stored, not normalised.
    static DevelopCropRect fromJson(const QJsonObject& object);
};
size_t hashValue(const DevelopCropRect& rect) noexcept;

// The eighteen adjustable fields, in the order of the members of DevelopAdjustments.
enum class DevelopAdjustmentField {
    exposureEV,
    temperatureOffsetK,
    tint,
    contrast,
    highlights,
    shadows,
    whites,
    blacks,
    saturation,
    texture,
    clarity,
    luminanceNoiseReduction,
    colorNoiseReduction,
    sharpening,
    sharpenRadius,
    sharpenDetail,
    sharpenMask,
    angleDegrees,
};

inline constexpr std::size_t kDevelopAdjustmentFieldCount = 18;

inline constexpr std::array<DevelopAdjustmentField, kDevelopAdjustmentFieldCount> kAllDevelopAdjustmentFields{
    DevelopAdjustmentField::exposureEV,
    DevelopAdjustmentField::temperatureOffsetK,
    DevelopAdjustmentField::tint,
    DevelopAdjustmentField::contrast,
    DevelopAdjustmentField::highlights,
    DevelopAdjustmentField::shadows,
    DevelopAdjustmentField::whites,
    DevelopAdjustmentField::blacks,
    DevelopAdjustmentField::saturation,
    DevelopAdjustmentField::texture,
    DevelopAdjustmentField::clarity,
    DevelopAdjustmentField::luminanceNoiseReduction,
    DevelopAdjustmentField::colorNoiseReduction,
    DevelopAdjustmentField::sharpening,
    DevelopAdjustmentField::sharpenRadius,
    DevelopAdjustmentField::sharpenDetail,
    DevelopAdjustmentField::sharpenMask,
    DevelopAdjustmentField::angleDegrees,
};

// A closed range of allowed values.
struct DevelopAdjustmentRange {
    double minimum;
    double maximum;
    bool operator==(const DevelopAdjustmentRange& other) const = default;
};

// The field's name: its text form, its JSON key and its identity.
QString rawValue(DevelopAdjustmentField field);
// Exact, case-sensitive match of a field name; anything else gives no field.
std::optional<DevelopAdjustmentField> developAdjustmentFieldFromRaw(const QString& raw);
QString title(DevelopAdjustmentField field);
DevelopAdjustmentRange range(DevelopAdjustmentField field);
double step(DevelopAdjustmentField field);
double defaultValue(DevelopAdjustmentField field);
// Into the field's range, without rounding to the step.
double clamp(DevelopAdjustmentField field, double value);
size_t hashValue(DevelopAdjustmentField field) noexcept;
QJsonValue toJson(DevelopAdjustmentField field);
// Fails with DecodingError for a non-string or a text that names no field.
DevelopAdjustmentField developAdjustmentFieldFromJson(const QJsonValue& value);

enum class AdjustmentDirection { increment, decrement };
size_t hashValue(AdjustmentDirection direction) noexcept;

// One asset's non-destructive edit: eighteen values and a crop rectangle.
struct DevelopAdjustments {
    double exposureEV = 0;
    double temperatureOffsetK = 0;
    double tint = 0;
    double contrast = 0;
    double highlights = 0;
    double shadows = 0;
    double whites = 0;
    double blacks = 0;
    double saturation = 1;
    double texture = 0;
    double clarity = 0;
    double luminanceNoiseReduction = 0;
    double colorNoiseReduction = 0;
    double sharpening = 200;
    double sharpenRadius = 0.5;
    double sharpenDetail = 80;
    double sharpenMask = 0;
    double angleDegrees = 0;
    DevelopCropRect cropRect;

    // The neutral edit.
    DevelopAdjustments() = default;
    // The numbers are stored unchanged; the crop is stored normalised.
    DevelopAdjustments(double exposureEV, double temperatureOffsetK, double tint, double contrast,
                       double highlights, double shadows, double whites, double blacks, double saturation,
                       double texture, double clarity, double luminanceNoiseReduction,
                       double colorNoiseReduction, double sharpening, double sharpenRadius,
                       double sharpenDetail, double sharpenMask, double angleDegrees,
                       const DevelopCropRect& cropRect);

    // The shared neutral edit: every field at its default and the full frame.
    static const DevelopAdjustments& defaults();

    double value(DevelopAdjustmentField field) const;
    // Writes the value as given; callers clamp slider values themselves.
    void setValue(DevelopAdjustmentField field, double value);
    // One step up or down, clamped to the field's range, not snapped to the step.
    void adjust(DevelopAdjustmentField field, AdjustmentDirection direction);
    void resetValue(DevelopAdjustmentField field);

    // The eighteen numbers in field order, then the crop; numeric comparison.
    bool operator==(const DevelopAdjustments& other) const = default;

    QJsonObject toJson() const;
    // All nineteen keys are required; the crop is taken as stored.
    static DevelopAdjustments fromJson(const QJsonObject& object);
};
size_t hashValue(const DevelopAdjustments& adjustments) noexcept;

// Red, green and blue values of a rendered image in 256 bins each, every channel scaled so
// that its fullest bin is 1.
struct DevelopHistogram {
    static constexpr int binCount = 256;

    QList<double> red;
    QList<double> green;
    QList<double> blue;

    // No histogram: 256 zeros in each channel.
    static const DevelopHistogram& empty();

    // Element by element, numerically (QList's own comparison of doubles is bitwise).
    bool operator==(const DevelopHistogram& other) const;
};
size_t hashValue(const DevelopHistogram& histogram) noexcept;

} // namespace tavrin
