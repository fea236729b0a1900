// The metadata phase of the import: the engine's payload merged into an asset.
#include "import/ImportService.h"

#include "core/NumberText.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <limits>

namespace tavrin {

namespace {

int pixelCount(const std::optional<qint64>& value) {
    // A size that does not fit the asset's field is no size.
    if (!value || *value < 0 || *value > std::numeric_limits<int>::max()) {
        return 0;
    }
    return static_cast<int>(*value);
}

} // namespace

LibraryAsset ImportService::extractMetadata(const LibraryAsset& asset, MetadataEngineBridge* bridge) {
    MetadataEnginePayload payload;
    if (bridge != nullptr) {
        try {
            payload = bridge->extractMetadata(asset.filePath);
        } catch (const std::exception&) {
            // A file the engine cannot read keeps its file facts; it never fails the import.
            payload = MetadataEnginePayload{};
        }
    }
    return mergeMetadata(asset, payload);
}

LibraryAsset ImportService::mergeMetadata(const LibraryAsset& asset, const MetadataEnginePayload& payload) {
    LibraryAsset merged = asset;
    if (const auto date = parseCaptureDate(payload.capturedAt)) {
        merged.capturedAt = date;
    }
    const CameraInfo camera = payload.camera.value_or(CameraInfo{});
    merged.cameraMake = camera.make.value_or(QString());
    merged.cameraModel = camera.model.value_or(QString());
    merged.lens = camera.lensModel.value_or(QString());
    const ExposureInfo exposure = payload.exposure.value_or(ExposureInfo{});
    merged.iso = exposure.iso ? QString::number(*exposure.iso) : QString();
    merged.aperture = exposure.aperture ? shortestNumberText(*exposure.aperture) : QString();
    // An empty raw text would hide a known shutter speed.
    merged.shutterSpeed = exposure.shutterSpeedRaw && !exposure.shutterSpeedRaw->isEmpty()
                              ? *exposure.shutterSpeedRaw
                              : exposure.shutterSpeed.value_or(QString());
    merged.focalLength = exposure.focalLength ? shortestNumberText(*exposure.focalLength) : QString();
    merged.width = pixelCount(payload.width);
    merged.height = pixelCount(payload.height);
    const GpsInfo gps = payload.gps.value_or(GpsInfo{});
    merged.gpsLatitude = gps.latitude;
    merged.gpsLongitude = gps.longitude;
    return merged;
}

std::optional<QDateTime> ImportService::parseCaptureDate(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    // The camera form, the same with dashes, and ISO 8601 with a required zone; whole text only.
    static const QRegularExpression camera(
        QStringLiteral("^([0-9]{4}):([0-9]{1,2}):([0-9]{1,2}) ([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2})$"));
    static const QRegularExpression dashed(
        QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2}) ([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2})$"));
    static const QRegularExpression zoned(QStringLiteral(
        "^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})T([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2})(Z|[+-][0-9]{2}(?::?[0-9]{2})?)$"));

    const auto dateTime = [](const QRegularExpressionMatch& m) -> std::optional<std::pair<QDate, QTime>> {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (!date.isValid() || !time.isValid()) {
            return std::nullopt;
        }
        return std::make_pair(date, time);
    };
    for (const QRegularExpression* pattern : {&camera, &dashed}) {
        const auto match = pattern->match(*text);
        if (!match.hasMatch()) {
            continue;
        }
        // Cameras record their wall clock without a zone: read as the user's local time.
        if (const auto parts = dateTime(match)) {
            const QDateTime local(parts->first, parts->second, Qt::LocalTime);
            if (local.isValid()) {
                return local;
            }
        }
        return std::nullopt;
    }
    const auto match = zoned.match(*text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto parts = dateTime(match);
    if (!parts) {
        return std::nullopt;
    }
    const QString zone = match.captured(7);
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z")) {
        const int hours = zone.mid(1, 2).toInt();
        const QString minutesText = zone.mid(3).remove(QLatin1Char(':'));
        const int minutes = minutesText.isEmpty() ? 0 : minutesText.toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    // An offset beyond any real zone (over 14 hours) makes no valid date: no date, not a broken one.
    const QDateTime zonedDate(parts->first, parts->second, QTimeZone(offsetSeconds));
    if (!zonedDate.isValid()) {
        return std::nullopt;
    }
    return zonedDate.toUTC();
}

} // namespace tavrin
