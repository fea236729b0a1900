/*
 * Writes the tour's sample photo library: 36 generated landscape-like JPEGs split over two album
 * folders, each tagged with EXIF camera facts that vary with its index, plus one DNG raw in the
 * first album. samplePicture draws each picture from its index and size alone, so a given index
 * gives the same picture on every run. check turns a failed write into an Error, which ends the
 * library's creation at that file.
 */
#include "SampleLibrary.h"

#include "app/AppEnvironment.h"
#include "core/Error.h"
#include "fixtures/ExifFixtures.h"
#include "fixtures/ImageFixtures.h"
#include "rendering/DefaultLook.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

namespace tavrin::tour {

namespace {

// Make, model and lens written into a photo's EXIF.
struct Camera {
    const char* make;
    const char* model;
    const char* lens;
};

// Photos take these in turn by index % 3, so IMG_1000 is FUJIFILM, IMG_1001 Canon, IMG_1002 SONY
// and IMG_1003 FUJIFILM again.
constexpr Camera kCameras[] = {
    {"FUJIFILM", "X-T5", "XF16-55mmF2.8 R LM WR"},
    {"Canon", "EOS R6", "RF24-105mm F4 L IS USM"},
    {"SONY", "ILCE-7M4", "FE 35mm F1.8"},
};

// A landscape-like picture: a sky and ground in the photo's own colours, a sun and hills, so the
// thumbnails tell the photos apart.
QImage samplePicture(int index, int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    // The hue steps 37 degrees per photo, so neighbouring thumbnails differ in colour; index 10
    // gives 370 % 360 = 10.
    const int hue = (index * 37) % 360;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 235));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 60, 250));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 80, 255));
    // The sun's centre moves between 0.2 and 0.74 of the width as (index * 13) % 10 runs over
    // 0..9; index 3 gives 39 % 10 = 9, so 0.2 + 0.54 = 0.74.
    painter.drawEllipse(QPointF(width * (0.2 + 0.6 * ((index * 13) % 10) / 10.0), height * 0.3), height * 0.1,
                        height * 0.1);
    QPainterPath hills;
    hills.moveTo(0, height);
    hills.lineTo(0, height * 0.7);
    // The first control point's height depends on index % 5, from 0.45 to 0.61 of the height, so
    // the hill line changes between photos.
    hills.cubicTo(width * 0.3, height * (0.45 + (index % 5) * 0.04), width * 0.6, height * 0.85, width,
                  height * 0.6);
    hills.lineTo(width, height);
    painter.setBrush(QColor::fromHsv((hue + 90) % 360, 150, 120));
    painter.drawPath(hills);
    return image;
}

// Turns a false result from a fixture writer into a thrown Error naming the file.
void check(bool written, const QString& path) {
    if (!written) {
        throw Error(kAppErrorDomain, 1, QStringLiteral("The sample file %1 could not be written.").arg(path));
    }
}

} // namespace

int writeSampleLibrary(const QString& folder) {
    const QStringList albums{QStringLiteral("2024-05 Coast"), QStringLiteral("2024-06 City")};
    int written = 0;
    for (int index = 0; index < 36; ++index) {
        const QString album = QDir(folder).filePath(albums[index % 2]);
        QDir().mkpath(album);
        const QString path = QDir(album).filePath(QStringLiteral("IMG_%1.JPG").arg(1000 + index));
        // Indices 3, 10, 17, 24 and 31 are portrait (320 by 480); all others are landscape (480 by
        // 320).
        const bool portrait = index % 7 == 3;
        check(fixtures::writeJPEG(path, samplePicture(index, portrait ? 320 : 480, portrait ? 480 : 320)), path);
        const Camera& camera = kCameras[index % 3];
        fixtures::ExifFields fields;
        fields.make = QString::fromLatin1(camera.make);
        fields.model = QString::fromLatin1(camera.model);
        fields.lensModel = QString::fromLatin1(camera.lens);
        // Even indices fall in May and odd ones in June, the day is 1 + index / 2, the hour 8 +
        // index % 10 and the minute (index * 7) % 60; index 5 gives "2024:06:03 13:35:00".
        fields.dateTimeOriginal =
            QStringLiteral("2024:%1:%2 %3:%4:00")
                .arg(5 + index % 2, 2, 10, QLatin1Char('0'))
                .arg(1 + index / 2, 2, 10, QLatin1Char('0'))
                .arg(8 + index % 10, 2, 10, QLatin1Char('0'))
                .arg((index * 7) % 60, 2, 10, QLatin1Char('0'));
        fields.exposureTime = std::make_pair(1, 125 * (1 + index % 4));
        // Rationals over 10 give f/2.8, f/3.8 and f/4.8; the exposure runs from 1/125 to 1/500,
        // the focal length from 24 to 52 and ISO from 100 to 800.
        fields.fNumber = std::make_pair(28 + 10 * (index % 3), 10);
        fields.focalLength = std::make_pair(24 + 4 * (index % 8), 1);
        fields.iso = 100 * (1 + index % 8);
        fixtures::writeExif(path, fields);
        ++written;
    }
    // The DNG lies in the first album and is drawn with index 99; it is the one file added to the
    // JPEG count in the returned total.
    const QString raw = QDir(QDir(folder).filePath(albums[0])).filePath(QStringLiteral("DSC_2001.DNG"));
    // Exposed as a camera exposes: the default look brings the mid-tones back to the picture's.
    check(fixtures::writeDNG(raw, samplePicture(99, 480, 320), fixtures::DNGKind::bayerRGGB,
                             fixtures::DNGExposure{-DefaultLook::kDefaultBaselineExposure, std::nullopt}),
          raw);
    return written + 1;
}

} // namespace tavrin::tour
