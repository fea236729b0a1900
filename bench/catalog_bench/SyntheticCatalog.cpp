#include "SyntheticCatalog.h"

#include "core/Identifiers.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cmath>

namespace tavrin::bench {

namespace {

struct Camera {
    const char* make;
    const char* model;
    const char* lens;
    const char* extension;
};

constexpr Camera kCameras[] = {
    {"Canon", "EOS R5", "RF 24-70mm F2.8 L IS USM", "CR3"},
    {"Canon", "EOS 5D Mark IV", "EF 70-200mm f/2.8L IS III USM", "CR2"},
    {"NIKON CORPORATION", "NIKON Z 8", "NIKKOR Z 24-120mm f/4 S", "NEF"},
    {"SONY", "ILCE-7RM5", "FE 35mm F1.4 GM", "ARW"},
    {"FUJIFILM", "X-T5", "XF16-55mmF2.8 R LM WR", "RAF"},
    {"Panasonic", "DC-S5M2", "LUMIX S 20-60mm F3.5-5.6", "RW2"},
    {"Apple", "iPhone 15 Pro", "iPhone 15 Pro back camera 6.86mm f/1.78", "HEIC"},
    {"Canon", "EOS 90D", "EF-S 18-135mm f/3.5-5.6 IS USM", "JPG"},
};

constexpr const char* kTags[] = {"beach", "wedding", "portrait", "landscape", "city", "night", "dog", "cat",
                                 "mountain", "forest", "street", "sunset", "travel", "food", "architecture"};
constexpr const char* kLabels[] = {"person", "sky", "tree", "water", "building", "car", "flower", "animal",
                                   "cloud", "grass", "road", "snow"};

quint64 mix(quint64 x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

} // namespace

LibraryAsset syntheticAsset(qint64 index, qint64 folderCount) {
    const quint64 r = mix(static_cast<quint64>(index));
    const qint64 folder = index % folderCount;
    const Camera& camera = kCameras[folder % std::size(kCameras)];
    // Folders: /home/photographer/Pictures/<year>/<year>-<month>-<day> <event>/<camera model>
    const int year = 2012 + static_cast<int>(folder % 12);
    const int month = 1 + static_cast<int>((folder / 12) % 12);
    const int day = 1 + static_cast<int>((folder / 144) % 28);
    const QString event = QStringLiteral("Shoot %1").arg(folder);
    const QString folderPath = QStringLiteral("/home/photographer/Pictures/%1/%1-%2-%3 %4/%5")
                                   .arg(year)
                                   .arg(month, 2, 10, QLatin1Char('0'))
                                   .arg(day, 2, 10, QLatin1Char('0'))
                                   .arg(event, QString::fromLatin1(camera.model));
    const QString fileName =
        QStringLiteral("IMG_%1.%2").arg(index, 6, 10, QLatin1Char('0')).arg(QString::fromLatin1(camera.extension));

    LibraryAsset asset;
    asset.id = makeUuid();
    asset.filePath = folderPath + QLatin1Char('/') + fileName;
    asset.fileName = fileName;
    asset.fileFormat = QString::fromLatin1(camera.extension);
    asset.fileSize = 8'000'000 + static_cast<qint64>(r % 60'000'000);
    asset.capturedAt = QDateTime(QDate(year, month, day), QTime(8, 0), Qt::UTC).addSecs(static_cast<qint64>(index % 36'000));
    asset.cameraMake = QString::fromLatin1(camera.make);
    asset.cameraModel = QString::fromLatin1(camera.model);
    asset.lens = QString::fromLatin1(camera.lens);
    asset.iso = QString::number(100 << (r % 7));
    asset.aperture = QStringLiteral("f/%1").arg(1.4 * std::pow(1.41421356, static_cast<double>(r % 8)), 0, 'f', 1);
    asset.shutterSpeed = QStringLiteral("1/%1").arg(30 << (r % 6));
    asset.focalLength = QStringLiteral("%1 mm").arg(16 + r % 184);
    asset.width = (r & 1) ? 8192 : 6000;
    asset.height = (r & 1) ? 5464 : 4000;
    asset.rating = static_cast<int>((r >> 8) % 6);
    asset.isPicked = ((r >> 12) % 5) == 0;
    asset.isRejected = !asset.isPicked && ((r >> 15) % 11) == 0;
    if ((r >> 20) % 2 == 0) {
        asset.userTags.append(QString::fromLatin1(kCommonWord));
    }
    asset.userTags.append(QString::fromLatin1(kTags[(r >> 24) % std::size(kTags)]));
    if ((r >> 28) % 1000 == 0) {
        asset.userTags.append(QString::fromLatin1(kRareWord));
    }
    for (int i = 0; i < 3; ++i) {
        asset.aiAnalysisTags.append({QString::fromLatin1(kLabels[(r >> (40 + 4 * i)) % std::size(kLabels)]),
                                     0.5 + 0.1 * i});
    }
    asset.aiAnalysisState = AIAnalysisState::analyzed;
    asset.captionText = QStringLiteral("A %1 photo taken with the %2").arg(asset.userTags.last(), asset.cameraModel);
    asset.thumbnailPath = QStringLiteral("/home/photographer/.local/share/Tavrin/Previews/%1-thumb.jpg").arg(index);
    asset.previewPath = QStringLiteral("/home/photographer/.local/share/Tavrin/Previews/%1-preview.jpg").arg(index);
    asset.contentChecksum = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::number(index), QCryptographicHash::Sha256).toHex());
    return asset;
}

QList<LibraryAsset> syntheticAssets(qint64 first, qint64 count, qint64 folderCount) {
    QList<LibraryAsset> assets;
    assets.reserve(count);
    for (qint64 i = first; i < first + count; ++i) {
        assets.append(syntheticAsset(i, folderCount));
    }
    return assets;
}

double percentile(QList<double> values, double fraction) {
    if (values.isEmpty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<qsizetype>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
    return values[std::clamp<qsizetype>(index, 0, values.size() - 1)];
}

} // namespace tavrin::bench
