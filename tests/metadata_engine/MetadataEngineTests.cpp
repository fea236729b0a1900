/*
 * Drives the metadata engine's C interface end to end, from fixture files written into a temporary
 * home directory to the JSON text it returns. Every test builds an engine through the fixture,
 * writes or locates an image, and calls extract() or the raw C functions. extract() then checks
 * the returned text is valid UTF-8 JSON with a keywords array before fields are compared. The
 * tests cover field precedence across EXIF, maker notes, XMP and IPTC, orientation-corrected
 * sizes, rejection of malformed input, the per-thread error message, and concurrent use of one
 * engine. Tests that need system-installed sample files skip themselves, or drop those checks,
 * when the files are absent.
 */
#include "fixtures/ExifFixtures.h"
#include "fixtures/ImageFixtures.h"
#include "TestSupport.h"
#include "tavrin_metadata_engine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

// Directory of packaged sample JPEGs; the tests that use it check QFile::exists and skip when the
// package is not installed.
const QString kGoexifSamples = QStringLiteral("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif");
// Optional real Canon raw file; its checks run only when the file exists.
const QString kCanonCr2 = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");

// Lets std::unique_ptr release the engine through the library's own free function instead of
// delete.
struct EngineDeleter {
    void operator()(TavrinMetadataEngine* engine) const { tavrin_macos_lib_free(engine); }
};

// Each test gets a fresh engine and, through the base fixture, its own temporary directory `home`,
// so files written by one test never meet another.
class MetadataEngineTest : public test::TempDataHomeTest {
protected:
    // The ASSERT aborts the test before any extraction when the library cannot create an engine.
    void SetUp() override {
        engine.reset(tavrin_macos_lib_new());
        ASSERT_NE(engine, nullptr);
    }

    // Builds an absolute path inside `home`, e.g. "full.jpg" becomes home.path() + "/full.jpg".
    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    // The engine's JSON for a file, checked to be one valid UTF-8 object; nullopt on failure.
    std::optional<QJsonObject> extract(const QString& path) {
        // QFile::encodeName converts the path to the local 8-bit file name encoding the C
        // interface takes.
        char* result = tavrin_macos_lib_extract_metadata(engine.get(), QFile::encodeName(path).constData());
        // lastError is set only on this null path; a success leaves it unchanged, so tests that
        // check it clear it before each call.
        if (result == nullptr) {
            lastError = QString::fromUtf8(tavrin_last_error_message());
            return std::nullopt;
        }
        // The text is copied into a QByteArray before tavrin_string_free, because the returned
        // buffer belongs to the library and must go back through its free function.
        const QByteArray text(result);
        tavrin_string_free(result);
        // Decoding and re-encoding returns the same bytes only for valid UTF-8; invalid sequences
        // become replacement characters and change the bytes.
        EXPECT_TRUE(QString::fromUtf8(text).toUtf8() == text) << "not UTF-8: " << text.toStdString();
        QJsonParseError error{};
        const auto document = QJsonDocument::fromJson(text, &error);
        // These checks are EXPECTs, not ASSERTs, so a malformed result is reported while the
        // caller still gets the (possibly empty) object to compare against.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
        EXPECT_TRUE(document.object().value(QStringLiteral("keywords")).isArray());
        return document.object();
    }

    // Declared with EngineDeleter so the engine is released when the fixture is destroyed,
    // including after a failed assertion.
    std::unique_ptr<TavrinMetadataEngine, EngineDeleter> engine;
    // Message from tavrin_last_error_message() captured by the most recent failing extract(), used
    // in failure output.
    QString lastError;
};

// Writes every field the fixture supports into one JPEG and checks each one maps to its JSON key,
// including the unit conversions.
TEST_F(MetadataEngineTest, GeneratedJpegCarriesEveryField) {
    const QString path = file(QStringLiteral("full.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(path, fixtures::makeTestPattern(64, 48)));
    fixtures::ExifFields fields;
    fields.make = QStringLiteral("Fujifilm");
    fields.model = QStringLiteral("X-T5");
    fields.lensModel = QStringLiteral("XF23mmF1.4 R LM WR");
    fields.dateTimeOriginal = QStringLiteral("2023:11:02 08:15:00");
    fields.offsetTimeOriginal = QStringLiteral("+01:00");
    // 10/2500 s reduces to 1/250, which is why the expected raw text is "1/250" and the decimal
    // value is 0.004.
    fields.exposureTime = {{10, 2500}};
    fields.fNumber = {{8, 1}};
    // 235/10 gives the expected focal length 23.5.
    fields.focalLength = {{235, 10}};
    fields.iso = 400;
    fields.latitude = -33.8568;
    fields.longitude = -70.6483;
    // Orientation 6 is a quarter turn, so the 64×48 pattern must be reported as 48 wide and 64
    // high below.
    fields.orientation = 6;
    fields.keywords = {QStringLiteral("harbour"), QStringLiteral("night")};
    fixtures::writeExif(path, fields);

    const auto json = extract(path);
    ASSERT_TRUE(json) << lastError.toStdString();
    const auto camera = json->value(QStringLiteral("camera")).toObject();
    EXPECT_EQ(camera.value(QStringLiteral("make")).toString(), QStringLiteral("Fujifilm"));
    EXPECT_EQ(camera.value(QStringLiteral("model")).toString(), QStringLiteral("X-T5"));
    EXPECT_EQ(camera.value(QStringLiteral("lens_model")).toString(), QStringLiteral("XF23mmF1.4 R LM WR"));
    const auto exposure = json->value(QStringLiteral("exposure")).toObject();
    EXPECT_EQ(exposure.value(QStringLiteral("shutter_speed_raw")).toString(), QStringLiteral("1/250"));
    EXPECT_DOUBLE_EQ(exposure.value(QStringLiteral("shutter_speed")).toDouble(), 0.004);
    EXPECT_DOUBLE_EQ(exposure.value(QStringLiteral("aperture")).toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(exposure.value(QStringLiteral("focal_length")).toDouble(), 23.5);
    EXPECT_EQ(exposure.value(QStringLiteral("iso")).toInteger(), 400);
    const auto gps = json->value(QStringLiteral("gps")).toObject();
    EXPECT_NEAR(gps.value(QStringLiteral("latitude")).toDouble(), -33.8568, 1e-6);
    EXPECT_NEAR(gps.value(QStringLiteral("longitude")).toDouble(), -70.6483, 1e-6);
    // Rotated a quarter turn: reported at the size it is seen.
    EXPECT_EQ(json->value(QStringLiteral("width")).toInteger(), 48);
    EXPECT_EQ(json->value(QStringLiteral("height")).toInteger(), 64);
    EXPECT_EQ(json->value(QStringLiteral("orientation")).toInteger(), 6);
    // The EXIF "2023:11:02 08:15:00" and offset "+01:00" are combined into one ISO 8601 string
    // once a zone is known.
    EXPECT_EQ(json->value(QStringLiteral("captured_at")).toString(), QStringLiteral("2023-11-02T08:15:00+01:00"));
    EXPECT_EQ(json->value(QStringLiteral("keywords")).toArray(),
              QJsonArray({QStringLiteral("harbour"), QStringLiteral("night")}));
}

// An ICC profile whose header states another size than it has: Exiv2 refuses such a profile.
QByteArray damagedIccProfile() {
    // 132 zero bytes; byte 3 is the low byte of the big-endian size field that opens an ICC
    // header, so the header declares 200 bytes while only 132 exist.
    QByteArray profile(132, '\0');
    profile[3] = char(200);
    // "acsp" at offset 36 is the ICC signature, so the block is recognised as a profile rather
    // than ignored as unknown data.
    profile.replace(36, 4, "acsp");
    return profile;
}

// The value at a dotted path of the engine's JSON ("exposure.iso"); undefined when absent.
QJsonValue valueAt(const QJsonObject& json, const QString& path) {
    // For "exposure.iso" the parts are "exposure" then "iso", looked up one level at a time.
    const QStringList parts = path.split(QLatin1Char('.'));
    QJsonValue value = json;
    for (const QString& part : parts) {
        // toObject() of a non-object gives an empty object, so a missing parent makes every later
        // step, and the result, undefined.
        value = value.toObject().value(part);
    }
    return value;
}

// QJsonDocument serialises only arrays and objects, so the value is wrapped in a one-element array
// to get comparable compact text for scalars and objects alike.
std::string jsonText(const QJsonValue& value) {
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// Table-driven: each case writes one file with the listed tags, extracts it, and compares the
// single field at `field`, so a case pins down one precedence or parsing rule.
TEST_F(MetadataEngineTest, CameraFileFieldsAgreeWithWhatTheCameraRecorded) {
    using fixtures::Tag;
    // Selects the container format the case is written as.
    enum class Kind { jpeg, heic };
    struct Case {
        const char* label;
        Kind kind;
        QList<Tag> tags;
        QString field;
        // Compared by value type below: undefined demands absence, numbers allow a small
        // tolerance, anything else must match as JSON text.
        QJsonValue expected;  // Undefined: the field must be absent
        // Used only for HEIC cases, as the container's own rotation.
        int heicOrientation = 1;
        // HEIC only: attaches damagedIccProfile() as the colour profile.
        bool damagedIcc = false;
        // HEIC only: passed to the HEIC fixture so the file carries a colour box of a type the
        // decoder does not accept.
        bool unknownColourType = false;
        // Written instead of the tags: an EXIF block whose Canon maker note an editor moved.
        std::optional<fixtures::CanonMakerNote> canonNote = std::nullopt;
    };
    // An EOS 600D with the kit zoom: lens type 52 and the recorded range 18-55 mm, ISO setting 50.
    const auto eos600d = [](int shift, int longest = 55, int shortest = 18) {
        // The shift argument moves the maker note by that many bytes; 0 leaves it where the camera
        // put it and 62 moves it, as an editor might.
        fixtures::CanonMakerNote note;
        note.model = QStringLiteral("Canon EOS 600D");
        // longest and shortest fill entries 23 and 24, so passing 250 and 55 gives a recorded
        // range that no longer matches lens type 52.
        note.cameraSettings = {{16, 16}, {22, 52}, {23, quint16(longest)}, {24, quint16(shortest)}, {25, 1}};
        note.focalLength = {{18, 1}};
        note.shift = shift;
        return note;
    };
    const QString kodak = QStringLiteral("EASTMAN KODAK COMPANY");
    const QString canon = QStringLiteral("Canon");
    // Cases that share a rule are grouped under one comment, and the label names the rule; it
    // appears in failures through SCOPED_TRACE.
    const QList<Case> cases{
        // ISO: standard tags first, then decoded maker-note values, never an encoded one.
        {"Canon base ISO 50 stored as 128", Kind::jpeg,
         {{"Exif.Image.Make", canon}, {"Exif.CanonCs.ISOSpeed", "15"}, {"Exif.CanonSi.ISOSpeed", "128"},
          {"Exif.CanonSi.AutoISO", "0"}},
         "exposure.iso", 50},
        {"Canon automatic ISO", Kind::jpeg,
         {{"Exif.Image.Make", canon}, {"Exif.CanonCs.ISOSpeed", "15"}, {"Exif.CanonSi.ISOSpeed", "160"},
          {"Exif.CanonSi.AutoISO", "55"}},
         "exposure.iso", 329},
        {"Canon fixed ISO setting", Kind::jpeg,
         {{"Exif.Image.Make", canon}, {"Exif.CanonCs.ISOSpeed", "17"}, {"Exif.CanonSi.ISOSpeed", "128"}},
         "exposure.iso", 100},
        {"Nikon ISO with two values", Kind::jpeg,
         {{"Exif.Image.Make", "NIKON CORPORATION"}, {"Exif.Nikon3.ISOSpeed", "0 400"}}, "exposure.iso", 400},
        {"Pentax ISO index", Kind::jpeg, {{"Exif.Image.Make", "PENTAX Corporation"}, {"Exif.Pentax.ISO", "6"}},
         "exposure.iso", 100},
        {"Kodak maker note ISO", Kind::jpeg,
         {{"Exif.Image.Make", kodak},
          {"Exif.Photo.MakerNote", fixtures::kodakMakerNote(fixtures::KodakNoteLayout::info, 200)}},
         "exposure.iso", 200},
        {"standard ISO beats the maker note", Kind::jpeg,
         {{"Exif.Image.Make", kodak}, {"Exif.Photo.ISOSpeedRatings", "80"},
          {"Exif.Photo.MakerNote", fixtures::kodakMakerNote(fixtures::KodakNoteLayout::info, 76)}},
         "exposure.iso", 80},
        {"ISO beyond 65535", Kind::jpeg,
         {{"Exif.Photo.ISOSpeedRatings", "65535"}, {"Exif.Photo.0x8830", "2"}, {"Exif.Photo.0x8832", "102400"}},
         "exposure.iso", 102400},
        {"Kodak DC-series maker note ISO beside an exposure index", Kind::jpeg,
         {{"Exif.Image.Make", kodak}, {"Exif.Photo.ExposureIndex", "140/1"},
          {"Exif.Photo.MakerNote", fixtures::kodakMakerNote(fixtures::KodakNoteLayout::dcSeries, 100)}},
         "exposure.iso", 100},
        {"Kodak CX4200-series maker note ISO", Kind::jpeg,
         {{"Exif.Image.Make", kodak},
          {"Exif.Photo.MakerNote", fixtures::kodakMakerNote(fixtures::KodakNoteLayout::cx4200, 200)}},
         "exposure.iso", 200},
        {"Kodak DX3700 maker note ISO", Kind::jpeg,
         {{"Exif.Image.Make", kodak}, {"Exif.Image.Model", "KODAK DX3700 DIGITAL CAMERA"},
          {"Exif.Photo.MakerNote", fixtures::kodakMakerNote(fixtures::KodakNoteLayout::dx3700, 100)}},
         "exposure.iso", 100},
        {"Kodak maker note with a dated IIII header", Kind::jpeg,
         {{"Exif.Image.Make", kodak},
          {"Exif.Photo.MakerNote", fixtures::kodakMakerNote(fixtures::KodakNoteLayout::iiii, 64)}},
         "exposure.iso", 64},
        {"Kodak DC-series layout under another make", Kind::jpeg,
         {{"Exif.Image.Make", "Other"},
          {"Exif.Photo.MakerNote", fixtures::kodakMakerNote(fixtures::KodakNoteLayout::dcSeries, 100)}},
         "exposure.iso", QJsonValue::Undefined},
        {"Canon ISO setting in a maker note an editor moved", Kind::jpeg, {}, "exposure.iso", 50, 1, false, false,
         eos600d(62)},
        // Capture time: original date, XMP and IPTC creation dates, the modify date last.
        {"XMP original date before the modify date", Kind::jpeg,
         {{"Exif.Image.DateTime", "2023:01:01 09:00:00"}, {"Xmp.exif.DateTimeOriginal", "2021-06-01T10:20:30+02:00"}},
         "captured_at", "2021-06-01T10:20:30+02:00"},
        {"XMP creation date without seconds", Kind::jpeg,
         {{"Exif.Image.DateTime", "2023:01:01 09:00:00"}, {"Xmp.xmp.CreateDate", "2021-06-01T10:20+02:00"}},
         "captured_at", "2021-06-01T10:20:00+02:00"},
        {"IPTC creation date and time", Kind::jpeg,
         {{"Exif.Image.DateTime", "2023:01:01 09:00:00"}, {"Iptc.Application2.DateCreated", "2020-02-03"},
          {"Iptc.Application2.TimeCreated", "04:05:06+01:00"}},
         "captured_at", "2020-02-03T04:05:06+01:00"},
        {"EXIF original date with its zone first", Kind::jpeg,
         {{"Exif.Photo.DateTimeOriginal", "2019:07:08 11:12:13"}, {"Exif.Photo.0x9011", "-05:00"},
          {"Xmp.xmp.CreateDate", "2021-06-01T10:20:30"}},
         "captured_at", "2019-07-08T11:12:13-05:00"},
        {"EXIF original date with the zone of the XMP original date", Kind::jpeg,
         {{"Exif.Photo.DateTimeOriginal", "2021:06:01 10:20:30"},
          {"Xmp.exif.DateTimeOriginal", "2021-06-01T10:20:30+02:00"}},
         "captured_at", "2021-06-01T10:20:30+02:00"},
        {"EXIF original date with the zone of the XMP creation date", Kind::jpeg,
         {{"Exif.Photo.DateTimeOriginal", "2021:06:01 10:20:30"}, {"Xmp.xmp.CreateDate", "2021-06-01T10:20:30-03:30"}},
         "captured_at", "2021-06-01T10:20:30-03:30"},
        {"XMP original date with the EXIF offset of the same moment", Kind::jpeg,
         {{"Exif.Image.DateTime", "2021:06:01 10:20:30"}, {"Exif.Photo.0x9010", "+09:00"},
          {"Xmp.exif.DateTimeOriginal", "2021-06-01T10:20:30"}},
         "captured_at", "2021-06-01T10:20:30+09:00"},
        {"a zone recorded for another moment is not taken", Kind::jpeg,
         {{"Exif.Photo.DateTimeOriginal", "2021:06:01 10:20:30"}, {"Xmp.xmp.ModifyDate", "2021-06-02T10:20:30+02:00"}},
         "captured_at", "2021:06:01 10:20:30"},
        {"IPTC's obligatory zone is not taken for an EXIF date", Kind::jpeg,
         {{"Exif.Photo.DateTimeOriginal", "2020:02:03 04:05:06"}, {"Iptc.Application2.DateCreated", "2020-02-03"},
          {"Iptc.Application2.TimeCreated", "04:05:06+00:00"}},
         "captured_at", "2020:02:03 04:05:06"},
        {"modify date when nothing else", Kind::jpeg, {{"Exif.Image.DateTime", "2023:01:01 09:00:00"}},
         "captured_at", "2023:01:01 09:00:00"},
        // GPS written as text.
        {"GPS text with decimal commas", Kind::jpeg,
         {{"Exif.GPSInfo.GPSLatitude", "52,00000,50,00000,34,01180", "Ascii"},
          {"Exif.GPSInfo.GPSLatitudeRef", "N"}},
         "gps.latitude", 52.842781},
        {"GPS text as degrees, minutes, seconds", Kind::jpeg,
         {{"Exif.GPSInfo.GPSLongitude", "12 30 36", "Ascii"}, {"Exif.GPSInfo.GPSLongitudeRef", "W"}},
         "gps.longitude", -12.51},
        {"GPS text that is no position", Kind::jpeg,
         {{"Exif.GPSInfo.GPSLatitude", "somewhere", "Ascii"}, {"Exif.GPSInfo.GPSLatitudeRef", "N"}}, "gps",
         QJsonValue::Undefined},
        // Make and model written into the EXIF IFD instead of IFD0, beside GPS text.
        {"camera model in the EXIF IFD", Kind::jpeg,
         {{"Exif.Photo.0x010f", "HTC", "Ascii"}, {"Exif.Photo.0x0110", "HTC One_M8", "Ascii"},
          {"Exif.GPSInfo.GPSLatitude", "52,00000,50,00000,34,01180", "Ascii"}, {"Exif.GPSInfo.GPSLatitudeRef", "N"}},
         "camera", QJsonObject{{"make", "HTC"}, {"model", "HTC One_M8"}}},
        {"IFD0 model before the EXIF IFD's", Kind::jpeg,
         {{"Exif.Image.Model", "One"}, {"Exif.Photo.0x0110", "Other", "Ascii"}}, "camera.model", "One"},
        // Zero placeholders.
        {"zero f-number and APEX aperture", Kind::jpeg,
         {{"Exif.Photo.FNumber", "0/1"}, {"Exif.Photo.ApertureValue", "0/1"}}, "exposure.aperture",
         QJsonValue::Undefined},
        {"zero exposure time and APEX shutter", Kind::jpeg,
         {{"Exif.Photo.ExposureTime", "0/1"}, {"Exif.Photo.ShutterSpeedValue", "0/1"}}, "exposure.shutter_speed_raw",
         QJsonValue::Undefined},
        {"zero f-number, APEX aperture recorded", Kind::jpeg,
         {{"Exif.Photo.FNumber", "0/1"}, {"Exif.Photo.ApertureValue", "2/1"}}, "exposure.aperture", 2.0},
        // Lens: recorded text first; a lookup only when it matches the recorded focal range.
        {"Canon maker-note lens model", Kind::jpeg,
         {{"Exif.Image.Make", canon}, {"Exif.CanonCs.LensType", "45"}, {"Exif.CanonCs.Lens", "35 16 1"},
          {"Exif.Canon.LensModel", "EF16-35mm f/2.8L II USM"}},
         "camera.lens_model", "EF16-35mm f/2.8L II USM"},
        {"Canon lookup against another focal range", Kind::jpeg,
         {{"Exif.Image.Make", canon}, {"Exif.CanonCs.LensType", "45"}, {"Exif.CanonCs.Lens", "35 16 1"}},
         "camera.lens_model", QJsonValue::Undefined},
        {"Canon compact with a lens identifier", Kind::jpeg,
         {{"Exif.Image.Make", canon}, {"Exif.CanonCs.LensType", "45"}, {"Exif.CanonCs.Lens", "17400 5800 1000"}},
         "camera.lens_model", QJsonValue::Undefined},
        {"Canon lookup matching the focal range", Kind::jpeg,
         {{"Exif.Image.Make", canon}, {"Exif.CanonCs.LensType", "45"}, {"Exif.CanonCs.Lens", "55 18 1"}},
         "camera.lens_model", "Canon EF-S 18-55mm f/3.5-5.6 [II]"},
        {"Canon lens type in a maker note an editor moved", Kind::jpeg, {}, "camera.lens_model",
         "Canon EF-S 18-55mm f/3.5-5.6 IS II", 1, false, false, eos600d(62)},
        {"Canon lens type in a maker note where the camera left it", Kind::jpeg, {}, "camera.lens_model",
         "Canon EF-S 18-55mm f/3.5-5.6 IS II", 1, false, false, eos600d(0)},
        {"moved Canon maker note, lens type against another focal range", Kind::jpeg, {}, "camera.lens_model",
         QJsonValue::Undefined, 1, false, false, eos600d(62, 250, 55)},
        {"EXIF lens model first", Kind::jpeg,
         {{"Exif.Photo.LensModel", "XF23mmF1.4 R"}, {"Xmp.aux.Lens", "Other"}}, "camera.lens_model",
         "XF23mmF1.4 R"},
        {"XMP lens model", Kind::jpeg, {{"Xmp.exifEX.LensModel", "RF50mm F1.8 STM"}}, "camera.lens_model",
         "RF50mm F1.8 STM"},
        // HEIC: the primary image's size after the container's rotation, not stale EXIF sizes.
        {"HEIC rotated by its container", Kind::heic,
         {{"Exif.Photo.PixelXDimension", "64"}, {"Exif.Photo.PixelYDimension", "48"}}, "width", 48, 6},
        {"HEIC rotated by its container (height)", Kind::heic,
         {{"Exif.Photo.PixelXDimension", "64"}, {"Exif.Photo.PixelYDimension", "48"}}, "height", 64, 6},
        {"HEIC with stale EXIF sizes", Kind::heic,
         {{"Exif.Photo.PixelXDimension", "4032"}, {"Exif.Photo.PixelYDimension", "3024"}}, "width", 64},
        // A damaged ICC profile does not hide the EXIF and XMP blocks.
        {"HEIC with a damaged ICC profile: EXIF", Kind::heic,
         {{"Exif.Image.Make", "Apple"}, {"Xmp.xmp.CreateDate", "2022-03-04T05:06:07Z"}}, "camera.make", "Apple", 1,
         true},
        {"HEIC turned by its container with a damaged ICC profile", Kind::heic,
         {{"Exif.Image.Make", "Apple"}, {"Exif.Photo.PixelXDimension", "64"}, {"Exif.Photo.PixelYDimension", "48"}},
         "width", 48, 6, true},
        {"HEIC turned by its container with a damaged ICC profile (height)", Kind::heic,
         {{"Exif.Image.Make", "Apple"}}, "height", 64, 8, true},
        {"HEIC turned by its container with a colour box libheif refuses", Kind::heic,
         {{"Exif.Image.Make", "Apple"}}, "width", 48, 6, true, true},
        {"HEIC turned by its container with a colour box libheif refuses (height)", Kind::heic,
         {{"Exif.Image.Make", "Apple"}}, "height", 64, 6, true, true},
        {"HEIC with a damaged ICC profile: XMP", Kind::heic,
         {{"Exif.Image.Make", "Apple"}, {"Xmp.xmp.CreateDate", "2022-03-04T05:06:07Z"}}, "captured_at",
         "2022-03-04T05:06:07Z", 1, true},
    };
    // Gives each case its own file name, so no case reads tags left behind by an earlier one.
    int index = 0;
    for (const Case& c : cases) {
        // Tags every failure below with the case label, since all cases run inside one test.
        SCOPED_TRACE(c.label);
        QString path;
        if (c.kind == Kind::jpeg) {
            path = file(QStringLiteral("case%1.jpg").arg(index++));
            ASSERT_TRUE(fixtures::writeJPEG(path, fixtures::makeTestPattern(16, 12)));
            // A Canon note case writes its own EXIF block instead of the tag list.
            if (c.canonNote) {
                ASSERT_TRUE(fixtures::writeCanonMakerNoteExif(path, *c.canonNote));
            } else {
                fixtures::writeTags(path, c.tags);
            }
        } else {
            path = file(QStringLiteral("case%1.heic").arg(index++));
            fixtures::HeicMetadata metadata;
            metadata.orientation = c.heicOrientation;
            // The same tag list is split into an EXIF block and an XMP packet, each taking the
            // keys of its own family.
            metadata.exif = fixtures::exifBlock(c.tags);
            metadata.xmp = fixtures::xmpPacket(c.tags);
            if (c.damagedIcc) {
                metadata.iccProfile = damagedIccProfile();
            }
            metadata.unknownColourType = c.unknownColourType;
            // GTEST_SKIP returns from the whole test, so on a system without an HEVC encoder the
            // remaining cases are not run, while the JPEG cases before them have already run.
            if (!fixtures::writeHEIC(path, fixtures::makeTestPattern(64, 48), metadata)) {
                GTEST_SKIP() << "no HEVC encoder";
            }
        }
        const auto json = extract(path);
        if (!json) {
            ADD_FAILURE() << lastError.toStdString();
            // One failed extraction is recorded and the loop moves on, so the other cases still
            // report.
            continue;
        }
        const QJsonValue actual = valueAt(*json, c.field);
        if (c.expected.isUndefined()) {
            EXPECT_TRUE(actual.isUndefined()) << jsonText(actual);
        } else if (c.expected.isDouble() && actual.isDouble()) {
            EXPECT_NEAR(actual.toDouble(), c.expected.toDouble(), 1e-5);
        } else {
            EXPECT_EQ(jsonText(actual), jsonText(c.expected)) << QJsonDocument(*json).toJson().toStdString();
        }
    }
}

// A JPEG with no metadata must give exactly three keys; QJsonObject::keys() is sorted, hence the
// alphabetical list.
TEST_F(MetadataEngineTest, BareJpegGivesSizeAndEmptyKeywordsOnly) {
    const QString path = file(QStringLiteral("bare.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(path, fixtures::makeTestPattern(30, 20)));
    const auto json = extract(path);
    ASSERT_TRUE(json) << lastError.toStdString();
    EXPECT_EQ(json->keys(), QStringList({QStringLiteral("height"), QStringLiteral("keywords"), QStringLiteral("width")}));
    EXPECT_EQ(json->value(QStringLiteral("width")).toInteger(), 30);
    EXPECT_TRUE(json->value(QStringLiteral("keywords")).toArray().isEmpty());
}

// Checks that a size the file is too short to hold is dropped instead of reported.
TEST_F(MetadataEngineTest, JpegTooSmallForItsDeclaredSizeReportsNoSize) {
    // 8 KB whose frame header declares 23000 × 23000 pixels: no real JPEG is that small.
    const QString path = file(QStringLiteral("forged.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(path, fixtures::makePhotoLikePattern(64, 48)));
    QFile jpeg(path);
    ASSERT_TRUE(jpeg.open(QIODevice::ReadWrite));
    QByteArray bytes = jpeg.readAll();
    // 0xFFC0 is the baseline start-of-frame marker; ASSERT_GT both checks it was found and that it
    // is not at offset 0.
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    // In a frame header the height starts 5 bytes after the marker and the width 7 bytes after,
    // each two bytes big-endian.
    for (const qsizetype at : {frame + 5, frame + 7}) {
        // 23000 is written as 89 then 216, since 89 × 256 + 216 = 23000.
        bytes[at] = char(23000 >> 8);
        bytes[at + 1] = char(23000 & 0xFF);
    }
    // Pads the file to 8192 bytes, which relies on the encoded 64×48 picture being smaller than
    // that.
    bytes.append(QByteArray(8192 - bytes.size(), '\0'));
    // The file was read to the end, so it is rewound before the patched bytes are written back
    // over it.
    jpeg.seek(0);
    jpeg.write(bytes);
    jpeg.close();
    const auto json = extract(path);
    ASSERT_TRUE(json) << lastError.toStdString();
    EXPECT_FALSE(json->contains(QStringLiteral("width")));
    EXPECT_FALSE(json->contains(QStringLiteral("height")));
}

// Each case rewrites the EXIF of the same file and checks the formatted exposure time text.
TEST_F(MetadataEngineTest, ShutterSpeedTextFromTheRational) {
    const struct {
        int numerator, denominator;
        const char* text;
    } cases[] = {{1, 250, "1/250"}, {10, 2500, "1/250"}, {1, 8000, "1/8000"}, {2, 1, "2"},
                 {30, 1, "30"},     {3, 10, "0.3"},     {13, 10, "1.3"},     {1, 3, "1/3"}};
    const QString path = file(QStringLiteral("shutter.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(path, fixtures::makeTestPattern(8, 8)));
    for (const auto& c : cases) {
        fixtures::ExifFields fields;
        fields.exposureTime = {{c.numerator, c.denominator}};
        fixtures::writeExif(path, fields);
        const auto json = extract(path);
        ASSERT_TRUE(json) << lastError.toStdString();
        EXPECT_EQ(json->value(QStringLiteral("exposure")).toObject().value(QStringLiteral("shutter_speed_raw")).toString(),
                  QString::fromLatin1(c.text))
            << c.numerator << "/" << c.denominator;
    }
}

TEST_F(MetadataEngineTest, MakerTextInLatin1IsConvertedToUtf8) {
    const QString path = file(QStringLiteral("latin1.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(path, fixtures::makeTestPattern(8, 8)));
    // 0xE9 is é in Latin-1 and 0x01 is a control byte; the expected "Café Optics" keeps the first
    // as UTF-8 and drops the second.
    fixtures::writeRawMake(path, QByteArray("Caf\xe9 \x01Optics"));
    const auto json = extract(path);
    ASSERT_TRUE(json) << lastError.toStdString();
    EXPECT_EQ(json->value(QStringLiteral("camera")).toObject().value(QStringLiteral("make")).toString(),
              QString::fromUtf8("Caf\xc3\xa9 Optics"));
}

TEST_F(MetadataEngineTest, RealSampleJpegPositionLensAndCaptureTime) {
    const QString path = kGoexifSamples + QStringLiteral("/samples/has-lens-info.jpg");
    if (!QFile::exists(path)) {
        // The skip names the package the samples come from.
        GTEST_SKIP() << "sample JPEGs not installed (golang-github-rwcarlsen-goexif-dev)";
    }
    const auto json = extract(path);
    ASSERT_TRUE(json) << lastError.toStdString();
    const auto gps = json->value(QStringLiteral("gps")).toObject();
    // 59° 19' 57" N, 18° 3' 54" E (the seconds are stored with more precision).
    EXPECT_NEAR(gps.value(QStringLiteral("latitude")).toDouble(), 59.3325, 1e-3);
    EXPECT_NEAR(gps.value(QStringLiteral("longitude")).toDouble(), 18.065, 1e-3);
    // EXPECT_DOUBLE_EQ: altitude is expected exactly, unlike the coordinates which allow 1e-3.
    EXPECT_DOUBLE_EQ(gps.value(QStringLiteral("altitude")).toDouble(), 29.0);
    EXPECT_EQ(json->value(QStringLiteral("camera")).toObject().value(QStringLiteral("lens_model")).toString(),
              QStringLiteral("iPhone 4S back camera 4.28mm f/2.4"));
    // Without a recorded zone the capture time stays in EXIF colon form.
    EXPECT_EQ(json->value(QStringLiteral("captured_at")).toString(), QStringLiteral("2014:09:01 15:03:47"));
    EXPECT_EQ(json->value(QStringLiteral("exposure")).toObject().value(QStringLiteral("shutter_speed_raw")).toString(),
              QStringLiteral("1/1284"));

    // A phone that wrote make and model into the EXIF IFD and left IFD0's make empty.
    const auto htc = extract(kGoexifSamples + QStringLiteral("/samples/geodegrees_as_string.jpg"));
    ASSERT_TRUE(htc) << lastError.toStdString();
    const auto camera = htc->value(QStringLiteral("camera")).toObject();
    EXPECT_EQ(camera.value(QStringLiteral("model")).toString(), QStringLiteral("HTC One_M8"));
    // IFD0's make is empty, so no make is reported, while the model is still taken from the EXIF
    // IFD.
    EXPECT_FALSE(camera.contains(QStringLiteral("make")));
}

// DNG files are written by the fixture, so sizes and orientation are known; the real CR2 is
// checked only if installed.
TEST_F(MetadataEngineTest, RawFilesGetTheirSizeFromTheRawDecoder) {
    const QString dng = file(QStringLiteral("tiny.dng"));
    EXPECT_TRUE(fixtures::writeDNG(dng, 40, 24, fixtures::DNGKind::linearRGB));
    const auto json = extract(dng);
    ASSERT_TRUE(json) << lastError.toStdString();
    EXPECT_EQ(json->value(QStringLiteral("width")).toInteger(), 40);
    EXPECT_EQ(json->value(QStringLiteral("height")).toInteger(), 24);
    EXPECT_EQ(json->value(QStringLiteral("camera")).toObject().value(QStringLiteral("make")).toString(),
              QStringLiteral("Tavrin"));
    EXPECT_EQ(json->value(QStringLiteral("camera")).toObject().value(QStringLiteral("raw_format")).toString(),
              QStringLiteral("DNG"));
    // A camera held upright: the size the photo is seen at.
    for (const int orientation : {6, 8}) {
        const QString turned = file(QStringLiteral("turned%1.dng").arg(orientation));
        EXPECT_TRUE(fixtures::writeDNG(turned, 40, 24, fixtures::DNGKind::bayerRGGB, orientation));
        const auto portrait = extract(turned);
        ASSERT_TRUE(portrait) << lastError.toStdString();
        EXPECT_EQ(portrait->value(QStringLiteral("width")).toInteger(), 24) << orientation;
        EXPECT_EQ(portrait->value(QStringLiteral("height")).toInteger(), 40) << orientation;
    }

    if (QFile::exists(kCanonCr2)) {
        const auto cr2 = extract(kCanonCr2);
        ASSERT_TRUE(cr2) << lastError.toStdString();
        EXPECT_EQ(cr2->value(QStringLiteral("camera")).toObject().value(QStringLiteral("model")).toString(),
                  QStringLiteral("Canon EOS 30D"));
        EXPECT_EQ(cr2->value(QStringLiteral("width")).toInteger(), 3522);
        EXPECT_EQ(cr2->value(QStringLiteral("height")).toInteger(), 2348);
        EXPECT_EQ(cr2->value(QStringLiteral("captured_at")).toString(), QStringLiteral("2009:07:21 13:03:20"));
    }
}

// Malformed input must end either in a JSON object or in a null result with a message, never in a
// crash.
TEST_F(MetadataEngineTest, MalformedFilesFailWithAMessage) {
    const QString good = file(QStringLiteral("good.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(good, fixtures::makeTestPattern(64, 64)));
    fixtures::ExifFields fields;
    fields.make = QStringLiteral("Cut");
    fields.latitude = 10;
    fixtures::writeExif(good, fields);
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    // The QFile closes when the lambda returns, so the content is flushed before extract() reads
    // it.
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile out(file(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return out.fileName();
    };
    QByteArray noise(4096, '\0');
    // Seed 7 makes the noise the same on every run, so a failure can be reproduced.
    QRandomGenerator random(7);
    for (auto& b : noise) {
        b = static_cast<char>(random.bounded(256));
    }
    // Always refused: nothing an image reader can take.
    for (const QString& path : {write(QStringLiteral("empty.jpg"), {}), write(QStringLiteral("noise.jpg"), noise),
                                write(QStringLiteral("text.cr2"), "not a raw file"), file(QStringLiteral("missing.jpg")),
                                home.path()}) {
        // Cleared first because extract() leaves lastError untouched on success.
        lastError.clear();
        EXPECT_FALSE(extract(path)) << path.toStdString();
        EXPECT_FALSE(lastError.isEmpty()) << path.toStdString();
    }
    // A cut anywhere, or noise in the EXIF block: an error or a valid object, never a crash.
    for (qsizetype length : {qsizetype(2), qsizetype(20), qsizetype(100), qsizetype(200), qsizetype(400),
                             qsizetype(1000), bytes.size() / 2, bytes.size() - 1}) {
        lastError.clear();
        const auto json = extract(write(QStringLiteral("cut.jpg"), bytes.left(length)));
        EXPECT_TRUE(json || !lastError.isEmpty()) << length;
    }
    // Offsets 20, 57, …, 390 (11 places) each get 16 bytes taken from the noise at the same
    // positions, mostly inside the EXIF block.
    for (int offset = 20; offset < 400; offset += 37) {
        QByteArray damaged = bytes;
        // The size check keeps the overwrite inside the file for any offset.
        for (int i = 0; i < 16 && offset + i < damaged.size(); ++i) {
            damaged[offset + i] = noise[offset + i];
        }
        lastError.clear();
        const auto json = extract(write(QStringLiteral("damaged.jpg"), damaged));
        EXPECT_TRUE(json || !lastError.isEmpty()) << offset;
    }
    const QDir corrupt(kGoexifSamples + QStringLiteral("/corrupt"));
    // When the directory is absent entryList is empty and the loop does nothing.
    for (const QString& name : corrupt.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
        lastError.clear();
        const auto json = extract(corrupt.filePath(name));
        EXPECT_TRUE(json || !lastError.isEmpty()) << name.toStdString();
    }
}

TEST_F(MetadataEngineTest, LastErrorIsPerThreadAndClearedBySuccess) {
    const QString good = file(QStringLiteral("ok.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(good, fixtures::makeTestPattern(8, 8)));
    // Leaves an error message set on this thread for the checks that follow.
    EXPECT_FALSE(extract(file(QStringLiteral("missing.jpg"))));
    ASSERT_NE(tavrin_last_error_message(), nullptr);
    // Sentinel value 1 shows the other thread's call really ran and returned null, rather than the
    // variable staying at its starting value.
    const char* otherThreadError = reinterpret_cast<const char*>(1);
    // A fresh thread has had no failure, so a null result there shows the message is kept per
    // thread.
    std::thread([&] { otherThreadError = tavrin_last_error_message(); }).join();
    EXPECT_EQ(otherThreadError, nullptr);
    EXPECT_TRUE(extract(good));
    // A successful extraction clears this thread's earlier message.
    EXPECT_EQ(tavrin_last_error_message(), nullptr);
    // A null engine or a null path gives a null result, and the second check shows such a failure
    // also sets a message.
    EXPECT_EQ(tavrin_macos_lib_extract_metadata(nullptr, "x.jpg"), nullptr);
    EXPECT_EQ(tavrin_macos_lib_extract_metadata(engine.get(), nullptr), nullptr);
    EXPECT_NE(tavrin_last_error_message(), nullptr);
    EXPECT_NE(tavrin_macos_lib_version(), nullptr);

    // A file name that is not UTF-8 still gives a UTF-8 message.
    const QByteArray latin1Name = QFile::encodeName(home.path()) + "/caf\xe9.jpg";
    EXPECT_EQ(tavrin_macos_lib_extract_metadata(engine.get(), latin1Name.constData()), nullptr);
    const QByteArray message(tavrin_last_error_message());
    EXPECT_FALSE(message.isEmpty());
    // The round trip through QString equals the input only when the message is valid UTF-8.
    EXPECT_EQ(QString::fromUtf8(message).toUtf8(), message);
}

// Shares one engine across eight threads and checks every concurrent result matches, byte for
// byte, the result taken before any thread started.
TEST_F(MetadataEngineTest, ConcurrentExtractionsGiveTheSingleThreadedResults) {
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths << file(QStringLiteral("c%1.jpg").arg(i));
        // Widths 16 to 19 and distinct makes, latitudes and keywords make every file's JSON
        // differ, so a result crossing between threads would show up.
        EXPECT_TRUE(fixtures::writeJPEG(paths.back(), fixtures::makeTestPattern(16 + i, 12)));
        fixtures::ExifFields fields;
        fields.make = QStringLiteral("Maker %1").arg(i);
        fields.latitude = 10 + i;
        fields.keywords = {QStringLiteral("k%1").arg(i), QStringLiteral("shared")};
        fixtures::writeExif(paths.back(), fields);
    }
    const QString sample = kGoexifSamples + QStringLiteral("/samples/has-lens-info.jpg");
    if (QFile::exists(sample)) {
        paths << sample;
    }
    // Unlike extract() it makes no gtest assertions and does no JSON parsing, so it can run on
    // worker threads; null maps to an empty array.
    const auto extractText = [&](const QString& path) {
        char* result = tavrin_macos_lib_extract_metadata(engine.get(), QFile::encodeName(path).constData());
        if (result == nullptr) {
            return QByteArray();
        }
        const QByteArray text(result);
        tavrin_string_free(result);
        return text;
    };
    QList<QByteArray> expected;
    for (const QString& path : paths) {
        expected << extractText(path);
        // An empty reference would make later empty results compare equal, so every path must
        // extract before the threads start.
        ASSERT_FALSE(expected.back().isEmpty()) << path.toStdString();
    }
    // Atomic because all threads increment it at once.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // (t + round) % paths.size() starts each thread at a different file and rotates,
                // so several files are read at the same moment; 8 × 20 = 160 extractions.
                const auto i = static_cast<qsizetype>((t + round) % paths.size());
                if (extractText(paths[i]) != expected[i]) {
                    ++mismatches;
                }
            }
        });
    }
    // All threads are joined before the count is read, so every increment is seen.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(MetadataEngineTest, EmbeddedPreviewsAreWrittenWhereAsked) {
    const QString sample = kGoexifSamples + QStringLiteral("/sample1.jpg");
    if (!QFile::exists(sample)) {
        GTEST_SKIP() << "sample JPEGs not installed";
    }
    const QString thumbnail = file(QStringLiteral("thumb.jpg"));
    ASSERT_TRUE(tavrin_macos_lib_extract_embedded_thumbnail(engine.get(), QFile::encodeName(sample).constData(),
                                                            QFile::encodeName(thumbnail).constData()));
    QFile written(thumbnail);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // FF D8 is the JPEG start-of-image marker, so the written thumbnail is at least a JPEG.
    EXPECT_TRUE(written.read(2) == QByteArray("\xff\xd8"));

    const QByteArray folder = QFile::encodeName(home.path());
    EXPECT_TRUE(tavrin_macos_lib_extract_embedded_previews(engine.get(), QFile::encodeName(sample).constData(),
                                                           folder.constData(), "sample"));
    // Previews are named from the given base name with a counter; the first is "sample-1.jpg".
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("sample-1.jpg"))));
    // The base name cannot lead out of the folder.
    EXPECT_FALSE(tavrin_macos_lib_extract_embedded_previews(engine.get(), QFile::encodeName(sample).constData(),
                                                            folder.constData(), "../escape"));
    const QString bare = file(QStringLiteral("bare.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(bare, fixtures::makeTestPattern(8, 8)));
    // A JPEG with no embedded thumbnail gives false and leaves an error message.
    EXPECT_FALSE(tavrin_macos_lib_extract_embedded_thumbnail(engine.get(), QFile::encodeName(bare).constData(),
                                                             QFile::encodeName(thumbnail).constData()));
    EXPECT_NE(tavrin_last_error_message(), nullptr);
}

} // namespace
} // namespace tavrin
