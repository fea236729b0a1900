#include "core/DevelopAdjustments.h"

#include "core/Error.h"
#include "core/Hashing.h"
#include "core/Json.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kFullFrameTolerance = 0.0001;
constexpr double kMinimumCropSize = 0.02;

struct FieldInfo {
    const char* name;
    const char* title;
    double minimum;
    double maximum;
    double step;
    double defaultValue;
    double DevelopAdjustments::*member;
};

// One row per field, indexed by the field's position.
constexpr std::array<FieldInfo, kDevelopAdjustmentFieldCount> kFields{{
    {"exposureEV", "Exposure", -5, 12, 0.05, 0, &DevelopAdjustments::exposureEV},
    {"temperatureOffsetK", "Temperature", -3000, 3000, 50, 0, &DevelopAdjustments::temperatureOffsetK},
    {"tint", "Tint", -100, 100, 1, 0, &DevelopAdjustments::tint},
    {"contrast", "Contrast", -100, 100, 1, 0, &DevelopAdjustments::contrast},
    {"highlights", "Highlights", -100, 100, 1, 0, &DevelopAdjustments::highlights},
    {"shadows", "Shadows", -100, 100, 1, 0, &DevelopAdjustments::shadows},
    {"whites", "Whites", 0, 100, 1, 0, &DevelopAdjustments::whites},
    {"blacks", "Blacks", 0, 100, 1, 0, &DevelopAdjustments::blacks},
    {"saturation", "Saturation", 0.5, 1.5, 0.05, 1, &DevelopAdjustments::saturation},
    {"texture", "Texture", -100, 100, 1, 0, &DevelopAdjustments::texture},
    {"clarity", "Clarity", -100, 100, 1, 0, &DevelopAdjustments::clarity},
    {"luminanceNoiseReduction", "Luminance Noise Reduction", 0, 100, 1, 0,
     &DevelopAdjustments::luminanceNoiseReduction},
    {"colorNoiseReduction", "Color Noise Reduction", 0, 100, 1, 0, &DevelopAdjustments::colorNoiseReduction},
    {"sharpening", "Amount", 1, 1000, 1, 200, &DevelopAdjustments::sharpening},
    {"sharpenRadius", "Radius", 0.3, 3, 0.01, 0.5, &DevelopAdjustments::sharpenRadius},
    {"sharpenDetail", "Detail", 0, 100, 1, 80, &DevelopAdjustments::sharpenDetail},
    {"sharpenMask", "Mask", 0, 100, 1, 0, &DevelopAdjustments::sharpenMask},
    {"angleDegrees", "Angle", -45, 45, 0.5, 0, &DevelopAdjustments::angleDegrees},
}};

const FieldInfo& info(DevelopAdjustmentField field) {
    return kFields.at(static_cast<std::size_t>(field));
}

const QString kCropRectKey = QStringLiteral("cropRect");

} // namespace

// MARK: DevelopCropRect

bool DevelopCropRect::isFull() const {
    return std::abs(x) < kFullFrameTolerance && std::abs(y) < kFullFrameTolerance &&
           std::abs(width - 1) < kFullFrameTolerance && std::abs(height - 1) < kFullFrameTolerance;
}

DevelopCropRect DevelopCropRect::clamped() const {
    DevelopCropRect r;
    r.width = std::min(std::max(width, kMinimumCropSize), 1.0);
    r.height = std::min(std::max(height, kMinimumCropSize), 1.0);
    r.x = std::min(std::max(x, 0.0), std::max(1 - r.width, 0.0));
    r.y = std::min(std::max(y, 0.0), std::max(1 - r.height, 0.0));
    return r;
}

QJsonObject DevelopCropRect::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("x"), x);
    o.insert(QStringLiteral("y"), y);
    o.insert(QStringLiteral("width"), width);
    o.insert(QStringLiteral("height"), height);
    return o;
}

DevelopCropRect DevelopCropRect::fromJson(const QJsonObject& o) {
    DevelopCropRect r;
    r.x = json::requireDouble(o, QStringLiteral("x"));
    r.y = json::requireDouble(o, QStringLiteral("y"));
    r.width = json::requireDouble(o, QStringLiteral("width"));
    r.height = json::requireDouble(o, QStringLiteral("height"));
    return r;
}

size_t hashValue(const DevelopCropRect& r) noexcept {
    return hashFields(r.x, r.y, r.width, r.height);
}

// MARK: DevelopAdjustmentField

QString rawValue(DevelopAdjustmentField field) {
    return QLatin1String(info(field).name);
}

std::optional<DevelopAdjustmentField> developAdjustmentFieldFromRaw(const QString& raw) {
    for (DevelopAdjustmentField field : kAllDevelopAdjustmentFields) {
        if (raw == QLatin1String(info(field).name)) {
            return field;
        }
    }
    return std::nullopt;
}

QString title(DevelopAdjustmentField field) {
    return QLatin1String(info(field).title);
}

DevelopAdjustmentRange range(DevelopAdjustmentField field) {
    return {info(field).minimum, info(field).maximum};
}

double step(DevelopAdjustmentField field) {
    return info(field).step;
}

double defaultValue(DevelopAdjustmentField field) {
    return info(field).defaultValue;
}

double clamp(DevelopAdjustmentField field, double value) {
    const FieldInfo& f = info(field);
    if (value <= f.minimum) {
        return f.minimum;
    }
    if (value > f.maximum) {
        return f.maximum;
    }
    return value;
}

size_t hashValue(DevelopAdjustmentField field) noexcept {
    return hashValue(rawValue(field));
}

QJsonValue toJson(DevelopAdjustmentField field) {
    return rawValue(field);
}

DevelopAdjustmentField developAdjustmentFieldFromJson(const QJsonValue& value) {
    const QString raw = json::stringValue(value, QStringLiteral("develop adjustment field"));
    if (const auto field = developAdjustmentFieldFromRaw(raw)) {
        return *field;
    }
    throw DecodingError(QStringLiteral("Unknown develop adjustment field \"%1\"").arg(raw));
}

size_t hashValue(AdjustmentDirection direction) noexcept {
    return hashValue(static_cast<int>(direction));
}

// MARK: DevelopAdjustments

DevelopAdjustments::DevelopAdjustments(double exposureEV, double temperatureOffsetK, double tint,
                                       double contrast, double highlights, double shadows, double whites,
                                       double blacks, double saturation, double texture, double clarity,
                                       double luminanceNoiseReduction, double colorNoiseReduction,
                                       double sharpening, double sharpenRadius, double sharpenDetail,
                                       double sharpenMask, double angleDegrees, const DevelopCropRect& cropRect)
    : exposureEV(exposureEV),
      temperatureOffsetK(temperatureOffsetK),
      tint(tint),
      contrast(contrast),
      highlights(highlights),
      shadows(shadows),
      whites(whites),
      blacks(blacks),
      saturation(saturation),
      texture(texture),
      clarity(clarity),
      luminanceNoiseReduction(luminanceNoiseReduction),
      colorNoiseReduction(colorNoiseReduction),
      sharpening(sharpening),
      sharpenRadius(sharpenRadius),
      sharpenDetail(sharpenDetail),
      sharpenMask(sharpenMask),
      angleDegrees(angleDegrees),
      cropRect(cropRect.clamped()) {}

const DevelopAdjustments& DevelopAdjustments::defaults() {
    static const DevelopAdjustments value;
    return value;
}

double DevelopAdjustments::value(DevelopAdjustmentField field) const {
    return this->*info(field).member;
}

void DevelopAdjustments::setValue(DevelopAdjustmentField field, double value) {
    this->*info(field).member = value;
}

void DevelopAdjustments::adjust(DevelopAdjustmentField field, AdjustmentDirection direction) {
    const double delta = direction == AdjustmentDirection::increment ? step(field) : -step(field);
    setValue(field, clamp(field, value(field) + delta));
}

void DevelopAdjustments::resetValue(DevelopAdjustmentField field) {
    setValue(field, defaultValue(field));
}

QJsonObject DevelopAdjustments::toJson() const {
    QJsonObject o;
    for (const FieldInfo& f : kFields) {
        o.insert(QLatin1String(f.name), this->*f.member);
    }
    o.insert(kCropRectKey, cropRect.toJson());
    return o;
}

DevelopAdjustments DevelopAdjustments::fromJson(const QJsonObject& o) {
    DevelopAdjustments a;
    for (const FieldInfo& f : kFields) {
        a.*f.member = json::requireDouble(o, QLatin1String(f.name));
    }
    a.cropRect = DevelopCropRect::fromJson(json::requireObject(o, kCropRectKey));
    return a;
}

size_t hashValue(const DevelopAdjustments& a) noexcept {
    size_t seed = 0;
    for (const FieldInfo& f : kFields) {
        seed = hashCombine(seed, hashValue(a.*f.member));
    }
    seed = hashCombine(seed, hashValue(a.cropRect.x));
    seed = hashCombine(seed, hashValue(a.cropRect.y));
    seed = hashCombine(seed, hashValue(a.cropRect.width));
    return hashCombine(seed, hashValue(a.cropRect.height));
}

// MARK: DevelopHistogram

const DevelopHistogram& DevelopHistogram::empty() {
    static const DevelopHistogram value{QList<double>(binCount, 0.0), QList<double>(binCount, 0.0),
                                        QList<double>(binCount, 0.0)};
    return value;
}

bool DevelopHistogram::operator==(const DevelopHistogram& other) const {
    const auto sameChannel = [](const QList<double>& a, const QList<double>& b) {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
    };
    return sameChannel(red, other.red) && sameChannel(green, other.green) && sameChannel(blue, other.blue);
}

size_t hashValue(const DevelopHistogram& h) noexcept {
    return hashFields(h.red, h.green, h.blue);
}

} // namespace tavrin
