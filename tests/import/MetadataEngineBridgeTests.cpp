/*
 * Tests MetadataEngineBridge, which loads a metadata library from an absolute path and turns each
 * extraction's JSON text into a MetadataEnginePayload, or into a MetadataEngineBridgeError
 * carrying a Kind, a description and a detail. FakeEngineTest opens its own dlopen handle on the
 * library at TAVRIN_FAKE_ENGINE_PATH and looks up its configuration and counter functions. This
 * lets a test script what the next extraction or engine creation does, then read how many result
 * strings and engines were handed back and how many calls overlapped. The loading tests check that
 * incomplete, relative, missing and non-library paths are refused, and the last test runs the real
 * engine from the build tree.
 */
#include "fixtures/ExifFixtures.h"
#include "fixtures/ImageFixtures.h"
#include "TestSupport.h"
#include "import/MetadataEngineBridge.h"

#include <QDir>
#include <QFile>
#include <dlfcn.h>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace tavrin {
namespace {

using Kind = MetadataEngineBridgeError::Kind;

// Runs `body` and returns the bridge error it throws; fails the test when it throws none.
template <typename Body>
MetadataEngineBridgeError bridgeError(Body body) {
    try {
        body();
    } catch (const MetadataEngineBridgeError& error) {
        return error;
    }
    // Reaching here means body returned normally, so the test is marked failed.
    ADD_FAILURE() << "no MetadataEngineBridgeError thrown";
    // Any error value serves here; callers only inspect it after the failure has already been
    // recorded.
    return MetadataEngineBridgeError::invalidPath();
}

// Holds its own handle on the stand-in engine, so the engine's counters outlive every bridge.
class FakeEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // dlopen reference-counts a library, so while this handle is held, a bridge opening and
        // closing the same path does not unload it or reset its counters.
        handle = dlopen(TAVRIN_FAKE_ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        configureFn = reinterpret_cast<decltype(configureFn)>(dlsym(handle, "fake_engine_configure"));
        mostConcurrent = reinterpret_cast<decltype(mostConcurrent)>(dlsym(handle, "fake_engine_most_concurrent_calls"));
        freedStrings = reinterpret_cast<decltype(freedStrings)>(dlsym(handle, "fake_engine_freed_strings"));
        freedEngines = reinterpret_cast<decltype(freedEngines)>(dlsym(handle, "fake_engine_freed_engines"));
        // All four symbols must resolve; otherwise configure and the counter reads would call
        // through a null pointer.
        ASSERT_TRUE(configureFn && mostConcurrent && freedStrings && freedEngines);
    }
    void TearDown() override {
        if (handle) {
            // Clears the scripted result, error, delay and creation failure before closing, so the
            // next test starts with no script.
            configureFn(nullptr, nullptr, 0, false);
            dlclose(handle);
        }
    }
    // result is the JSON text the next extraction returns (null for none), error is the engine's
    // message, delayMs is a pause in each call, and creationFails makes engine creation fail.
    void configure(const char* result, const char* error = nullptr, int delayMs = 0, bool creationFails = false) {
        configureFn(result, error, delayMs, creationFails);
    }
    static QString enginePath() { return QStringLiteral(TAVRIN_FAKE_ENGINE_PATH); }

    void* handle = nullptr;
    void (*configureFn)(const char*, const char*, int, bool) = nullptr;
    int (*mostConcurrent)() = nullptr;
    int (*freedStrings)() = nullptr;
    int (*freedEngines)() = nullptr;
};

TEST_F(FakeEngineTest, PayloadDecoding) {
    MetadataEnginePayload onlyKeywords;
    MetadataEnginePayload full;
    full.camera = CameraInfo{QStringLiteral("Nikon"), std::nullopt, std::nullopt, QStringLiteral("50mm"), std::nullopt};
    full.gps = GpsInfo{1.5, std::nullopt, std::nullopt};
    full.width = 6000;
    full.capturedAt = QStringLiteral("2023:11:02 08:15:00");
    full.keywords = {QStringLiteral("a")};
    const auto shutter = [](std::optional<QString> speed, std::optional<QString> raw = std::nullopt) {
        MetadataEnginePayload payload;
        payload.exposure = ExposureInfo{};
        payload.exposure->shutterSpeed = std::move(speed);
        payload.exposure->shutterSpeedRaw = std::move(raw);
        return payload;
    };
    // Rules traced by the rows: keywords must be an array; null members and unknown keys are
    // ignored; a numeric shutter speed becomes text (250 gives "250.0", 0.004 gives "0.004"); a
    // non-empty raw string replaces it (0.004 with "1/250" gives "1/250"); a boolean speed becomes
    // absent. A wrongly typed field (string or fractional width, numeric raw value, string camera)
    // or a non-object top level rejects the whole result.
    const struct {
        const char* json;
        std::optional<MetadataEnginePayload> expected;  // nullopt: invalidResult
    } cases[] = {
        {"{}", std::nullopt},
        {R"({"keywords":[]})", onlyKeywords},
        {R"({"keywords":[],"camera":null,"width":null,"extra":{"x":1}})", onlyKeywords},
        {R"({"camera":{"make":"Nikon","lens_model":"50mm"},"gps":{"latitude":1.5},"width":6000,
            "captured_at":"2023:11:02 08:15:00","keywords":["a"]})", full},
        {R"({"exposure":{"shutter_speed":0.004},"keywords":[]})", shutter(QStringLiteral("0.004"))},
        {R"({"exposure":{"shutter_speed":250},"keywords":[]})", shutter(QStringLiteral("250.0"))},
        {R"({"exposure":{"shutter_speed":"1/200","shutter_speed_raw":""},"keywords":[]})",
         shutter(QStringLiteral("1/200"), QString())},
        {R"({"exposure":{"shutter_speed":0.004,"shutter_speed_raw":"1/250"},"keywords":[]})",
         shutter(QStringLiteral("1/250"), QStringLiteral("1/250"))},
        {R"({"exposure":{"shutter_speed":true},"keywords":[]})", shutter(std::nullopt)},
        {R"({"exposure":{"shutter_speed_raw":5},"keywords":[]})", std::nullopt},
        {R"({"width":"6000","keywords":[]})", std::nullopt},
        {R"({"width":12.5,"keywords":[]})", std::nullopt},
        {R"({"keywords":null})", std::nullopt},
        {R"({"keywords":[1]})", std::nullopt},
        {R"({"camera":"Nikon","keywords":[]})", std::nullopt},
        {"[]", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        configure(c.json);
        // A new bridge per row, so each row's freed-string count covers exactly one extraction.
        MetadataEngineBridge bridge(enginePath());
        if (c.expected) {
            EXPECT_EQ(bridge.extractMetadata(QStringLiteral("/x.jpg")), *c.expected) << c.json;
        } else {
            EXPECT_EQ(bridgeError([&] { bridge.extractMetadata(QStringLiteral("/x.jpg")); }).kind(),
                      Kind::invalidResult)
                << c.json;
        }
        // The result text goes back to the library in both outcomes.
        EXPECT_EQ(freedStrings(), 1) << c.json;
    }
}

TEST_F(FakeEngineTest, NullResultsAndFailedCreation) {
    configure(nullptr);
    {
        MetadataEngineBridge bridge(enginePath());
        auto error = bridgeError([&] { bridge.extractMetadata(QStringLiteral("/x.jpg")); });
        // With neither a result nor error text from the engine, the bridge falls back to a generic
        // description.
        EXPECT_EQ(error.kind(), Kind::extractionFailed);
        EXPECT_EQ(error.description(), QStringLiteral("metadata extraction failed"));
        configure(nullptr, "cannot read /x.jpg");
        error = bridgeError([&] { bridge.extractMetadata(QStringLiteral("/x.jpg")); });
        EXPECT_EQ(error.description(), QStringLiteral("cannot read /x.jpg"));
        // The bridge stays usable after a failure.
        configure(R"({"keywords":[]})");
        // An empty keyword list with nothing else decodes to a default payload.
        EXPECT_EQ(bridge.extractMetadata(QStringLiteral("/x.jpg")), MetadataEnginePayload{});
        EXPECT_EQ(bridge.version(), std::nullopt);
        EXPECT_EQ(bridge.libraryPath(), enginePath());
    }
    // Leaving the block destroys the bridge, which hands its one engine back.
    EXPECT_EQ(freedEngines(), 1);

    // When the engine cannot be created, the constructor itself throws engineUnavailable; any
    // error text the engine supplies replaces the generic message, as the next case shows.
    configure(nullptr, nullptr, 0, true);
    auto error = bridgeError([&] { MetadataEngineBridge bridge(enginePath()); });
    EXPECT_EQ(error.kind(), Kind::engineUnavailable);
    EXPECT_EQ(error.description(), QStringLiteral("The metadata bridge failed to initialise."));
    configure(nullptr, "no licence", 0, true);
    EXPECT_EQ(bridgeError([&] { MetadataEngineBridge bridge(enginePath()); }).description(),
              QStringLiteral("no licence"));
}

TEST_F(FakeEngineTest, ExtractionsRunOneAtATime) {
    // Each extraction pauses 30 ms, long enough for four concurrent callers to overlap inside the
    // engine if the bridge let them through.
    configure(R"({"keywords":[]})", nullptr, 30);
    MetadataEngineBridge bridge(enginePath());
    std::vector<std::future<MetadataEnginePayload>> calls;
    for (int i = 0; i < 4; ++i) {
        calls.push_back(std::async(std::launch::async, [&] { return bridge.extractMetadata(QStringLiteral("/x.jpg")); }));
    }
    for (auto& call : calls) {
        call.get();
    }
    // A peak of one call at a time shows the bridge serialises extractions across threads.
    EXPECT_EQ(mostConcurrent(), 1);
}

TEST(MetadataEngineBridgeLoading, RefusesWhatItCannotLoad) {
    // The incomplete library lacks tavrin_string_free, so loading stops with symbolNotFound and
    // names that symbol in the detail.
    auto error = bridgeError([] { MetadataEngineBridge bridge(QStringLiteral(TAVRIN_INCOMPLETE_ENGINE_PATH)); });
    EXPECT_EQ(error.kind(), Kind::symbolNotFound);
    EXPECT_EQ(error.detail(), QStringLiteral("tavrin_string_free"));
    EXPECT_TRUE(error.description().contains(QStringLiteral("tavrin_string_free symbol")));

    // A relative path is never searched for, even where it would name a real library.
    const QString cwd = QDir::currentPath();
    // Moving into the library's own folder means the bare file name would resolve if the loader
    // searched for it.
    ASSERT_TRUE(QDir::setCurrent(QFileInfo(QStringLiteral(TAVRIN_FAKE_ENGINE_PATH)).absolutePath()));
    const QString relative = QFileInfo(QStringLiteral(TAVRIN_FAKE_ENGINE_PATH)).fileName();
    error = bridgeError([&] { MetadataEngineBridge bridge(relative); });
    // The working folder is restored right after the attempt, so the rest of this test and later
    // tests run where they started.
    QDir::setCurrent(cwd);
    EXPECT_EQ(error.kind(), Kind::libraryNotFound);
    EXPECT_EQ(error.detail(), relative);
    EXPECT_EQ(error.description(), QStringLiteral("Failed to load the metadata bridge at path: %1.").arg(relative));

    test::TempDataHome home;
    const QString missing = home.path() + QStringLiteral("/nothing/libtavrin_metadata_engine.so");
    // A missing file is reported with its full path as the detail.
    EXPECT_EQ(bridgeError([&] { MetadataEngineBridge bridge(missing); }).detail(), missing);
    const QString notALibrary = home.path() + QStringLiteral("/libtavrin_metadata_engine.so");
    QFile text(notALibrary);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a shared object");
    text.close();
    // A file that exists but is not a shared object is also reported as libraryNotFound.
    error = bridgeError([&] { MetadataEngineBridge bridge(notALibrary); });
    EXPECT_EQ(error.kind(), Kind::libraryNotFound);
    EXPECT_EQ(error.detail(), notALibrary);
}

TEST(MetadataEngineBridgeLoading, RealEngineFromTheBuildTree) {
    const QString path = MetadataEngineBridge::defaultLibraryPath();
    EXPECT_TRUE(QDir::isAbsolutePath(path));
    MetadataEngineBridge bridge;
    EXPECT_EQ(bridge.libraryPath(), path);
    ASSERT_TRUE(bridge.version());
    EXPECT_FALSE(bridge.version()->isEmpty());

    test::TempDataHome home;
    const QString jpeg = home.path() + QStringLiteral("/a.jpg");
    EXPECT_TRUE(fixtures::writeJPEG(jpeg, fixtures::makeTestPattern(30, 20)));
    fixtures::ExifFields fields;
    fields.make = QStringLiteral("Ricoh");
    // The exposure is written as the rational 1/250 and comes back as the text "1/250"; the
    // latitude is checked within 1e-6 because it passes through EXIF's stored form.
    fields.exposureTime = {{1, 250}};
    fields.latitude = 48.8584;
    fixtures::writeExif(jpeg, fields);
    const auto payload = bridge.extractMetadata(jpeg);
    EXPECT_EQ(payload.camera->make, QStringLiteral("Ricoh"));
    EXPECT_EQ(payload.exposure->shutterSpeed, QStringLiteral("1/250"));
    EXPECT_NEAR(*payload.gps->latitude, 48.8584, 1e-6);
    EXPECT_EQ(payload.width, 30);

    const QString cut = home.path() + QStringLiteral("/cut.jpg");
    QFile::copy(jpeg, cut);
    // Truncating the copy to 200 bytes makes the engine fail; only a non-empty description is
    // required, since its wording comes from the engine.
    QFile::resize(cut, 200);
    const auto error = bridgeError([&] { bridge.extractMetadata(cut); });
    EXPECT_EQ(error.kind(), Kind::extractionFailed);
    EXPECT_FALSE(error.description().isEmpty());
}

} // namespace
} // namespace tavrin
