/*
 * Checks how AppEnvironment::live builds the program's services through the factories of a
 * TestEnvironment over the fixture's temporary home. The tests cover which services a build wires
 * together and in what order a refused address, a failing catalog or a failing engine ends the
 * build, and which error is reported. They also cover how the engine library's path is checked,
 * how an engine without a version is logged, when normalised settings are written back, and how
 * the build refuses to start without a data home. Each test replaces single factories to count
 * calls or to inject failures. describeFailure turns a thrown Error into its text, so failures are
 * compared as messages.
 */
#include "AppTestSupport.h"
#include "access/AccessAPIClient.h"
#include "access/AccessAPIError.h"
#include "catalog/AppSettingsStore.h"
#include "catalog/CatalogStore.h"
#include "catalog/SQLiteError.h"
#include "import/DerivedImageRegenerator.h"
#include "import/ImportService.h"
#include "import/MetadataEngineBridge.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

using namespace tavrin;

namespace {

// The base class declares `home`, so it exists before `environment` is built over it.
class AppEnvironmentTest : public test::TempDataHomeTest {
protected:
    test::TestEnvironment environment{home};
};

// Returns the description of the Error that `call` throws, or "<no error>" when it returns
// normally. Exceptions of other types pass through and fail the test.
QString describeFailure(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.description();
    }
    return QStringLiteral("<no error>");
}

// An unopenable file gives an empty array, so a byte comparison fails instead of throwing.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(AppEnvironmentTest, BuildsEveryServiceOnTheCatalogAndTheEngine) {
    // The default catalog factory creates tavrin.sqlite3 in home.appDir(), and the next checks
    // rely on that.
    const AppEnvironment built = environment.build();
    ASSERT_TRUE(built.settingsStore && built.catalogStore && built.importService && built.apiClient &&
                built.authService && built.aiAnalysisService && built.aiAnalysisBatchService &&
                built.aiAnalysisQueueService && built.exportService && built.previewCache &&
                built.developRenderService && built.backgroundTaskPool && built.fullDefinitionFileWriter);
    EXPECT_TRUE(QFileInfo::exists(home.appDir() + "/tavrin.sqlite3"));
    // Develop edits re-render through the one render service of the environment.
    ASSERT_TRUE(built.derivedImageRegenerator);
    // Both sides are the same shared pointer, so an edit's re-render and an ordinary render share
    // one service.
    EXPECT_EQ(built.derivedImageRegenerator->developRenderService(), built.developRenderService);
    ASSERT_TRUE(built.importService->bridge());
    EXPECT_EQ(built.importService->bridge()->libraryPath(), MetadataEngineBridge::defaultLibraryPath());
    // The comparison is between sets, so order does not matter, but every expected extension is
    // lower case.
    EXPECT_EQ(built.importService->supportedImageExtensions(),
              (QSet<QString>{"jpg", "jpeg", "png", "heic", "tif", "tiff", "dng", "cr2", "cr3", "nef", "arw", "raf",
                             "rw2"}));
    // A default search state matching no assets shows the catalog was newly created.
    EXPECT_EQ(built.catalogStore->countAssets(LibrarySearchState{}), 0);
}

TEST_F(AppEnvironmentTest, AnAddressTheClientRefusesEndsTheBuildBeforeTheCatalogAndTheEngine) {
    // These are atomic because the build may call its factories off the test's thread.
    std::atomic<int> catalogOpens = 0;
    std::atomic<int> engineLoads = 0;
    environment.factories.accessClient = [](const QString&) {
        // The address cannot be parsed, so the build fails with invalidBaseURL.
        return std::make_shared<AccessAPIClient>(QStringLiteral("not a url"));
    };
    environment.factories.catalogStore = [&] {
        ++catalogOpens;
        return AppEnvironment::openCatalogStore();
    };
    environment.factories.metadataBridge = [&] {
        ++engineLoads;
        return AppEnvironment::loadMetadataBridge(MetadataEngineBridge::defaultLibraryPath());
    };
    EXPECT_EQ(describeFailure([&] { environment.build(); }), AccessAPIError::invalidBaseURL().description());
    // Zero calls and no database file show the address is checked before the catalog or the engine
    // is touched.
    EXPECT_EQ(catalogOpens.load(), 0);
    EXPECT_EQ(engineLoads.load(), 0);
    EXPECT_FALSE(QFileInfo::exists(home.appDir() + "/tavrin.sqlite3"));
}

TEST_F(AppEnvironmentTest, TheCatalogsErrorWinsWhenBothFailAndEachFailureAloneEndsTheBuild) {
    const auto catalogFails = [] () -> std::shared_ptr<CatalogStore> {
        throw SQLiteError(26, QStringLiteral("file is not a database"));
    };
    // The engine fails only after the catalog has failed, and still the catalog's error is the
    // one shown.
    std::promise<void> catalogFailed;
    // Shared so the engine factory can wait on it while the catalog factory sets it. This relies
    // on the catalog factory being run while the engine's factory is blocked in its wait.
    std::shared_future<void> catalogHasFailed = catalogFailed.get_future().share();
    std::atomic<bool> engineEnded = false;
    environment.factories.catalogStore = [&]() -> std::shared_ptr<CatalogStore> {
        catalogFailed.set_value();
        return catalogFails();
    };
    environment.factories.metadataBridge = [&]() -> std::shared_ptr<MetadataEngineBridge> {
        // Blocks until the catalog has thrown, so the engine's error always arrives second and the
        // expected message shows precedence, not arrival order.
        catalogHasFailed.wait();
        engineEnded = true;
        return AppEnvironment::loadMetadataBridge(home.path() + "/missing/libtavrin_metadata_engine.so");
    };
    EXPECT_EQ(describeFailure([&] { environment.build(); }), "file is not a database");
    // The failed build waited for the engine's step rather than leaving it running.
    EXPECT_TRUE(engineEnded.load());

    // An empty factory leaves the catalog to the build's default, so only the missing engine
    // library fails here.
    environment.factories.catalogStore = {};
    environment.factories.metadataBridge = [&] {
        return AppEnvironment::loadMetadataBridge(home.path() + "/missing/libtavrin_metadata_engine.so");
    };
    const QString missing = home.path() + "/missing/libtavrin_metadata_engine.so";
    EXPECT_EQ(describeFailure([&] { environment.build(); }),
              QString("The metadata engine library cannot be located at %1.").arg(missing));

    environment.factories.catalogStore = catalogFails;
    // With the engine factory cleared, the catalog's error is the only failure.
    environment.factories.metadataBridge = {};
    EXPECT_EQ(describeFailure([&] { environment.build(); }), "file is not a database");
}

TEST_F(AppEnvironmentTest, TheEngineIsTakenOnlyFromAnAbsolutePathToAFile) {
    // The cases are a bare name, a relative path, a directory, an absolute path to no file, and an
    // empty string. Each must fail with domain TavrinApp and code 5, and its message must end with
    // the path and a period.
    for (const QString& path : {QString("libtavrin_metadata_engine.so"), QString("./lib/libtavrin_metadata_engine.so"),
                                home.path(), home.path() + "/none.so", QString()}) {
        try {
            AppEnvironment::locateBridgeLibrary(path);
            ADD_FAILURE() << "located " << path.toStdString();
        } catch (const Error& error) {
            EXPECT_EQ(error.domain(), "TavrinApp");
            EXPECT_EQ(error.code(), 5);
            EXPECT_TRUE(error.description().endsWith(path + "."));
        }
    }
    const QString real = MetadataEngineBridge::defaultLibraryPath();
    // An absolute path to an existing file comes back unchanged.
    EXPECT_EQ(AppEnvironment::locateBridgeLibrary(real), real);
}

TEST_F(AppEnvironmentTest, AnEngineWithoutAVersionIsLoggedAsUnknownAndUsed) {
    // The capture starts before the build, so the line logged when the engine loads is caught.
    test::LogCapture log("app.tavrin.MetadataEngine");
    environment.factories.metadataBridge = [] {
        // The expectations below show that this engine reports no version.
        return AppEnvironment::loadMetadataBridge(QStringLiteral(TAVRIN_FAKE_ENGINE_PATH));
    };
    const AppEnvironment built = environment.build();
    ASSERT_TRUE(built.importService->bridge());
    EXPECT_EQ(AppEnvironment::bridgeVersionText(*built.importService->bridge()), "unknown");
    const QStringList lines = log.lines();
    // Exactly one line in this category, naming both the library's path and "unknown".
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(TAVRIN_FAKE_ENGINE_PATH)));
    EXPECT_TRUE(lines[0].contains("unknown"));
}

TEST_F(AppEnvironmentTest, SettingsAreRewrittenOnlyWhenNormalisationChangesThem) {
    // Normalisation turns 15 tags into 10 and 0.6 into 0.25, as `expected` shows, and leaves the
    // develop start-up mode untouched.
    AppSettings legacy = AppSettings::defaults();
    legacy.aiAnalysis.maximumTagsPerImage = 15;
    legacy.aiAnalysis.minimumConfidence = 0.6;
    legacy.general.defaultAppMode = AppMode::develop;
    environment.writeSettings(legacy);

    AppSettings expected = legacy;
    expected.aiAnalysis.maximumTagsPerImage = 10;
    expected.aiAnalysis.minimumConfidence = 0.25;
    {
        const AppEnvironment first = environment.build();
        EXPECT_EQ(first.settingsStore->load(), expected);
        // A separate store over the same file reads the normalised values, so the build wrote them
        // to disk rather than only holding them in memory.
        EXPECT_EQ(AppSettingsStore(environment.settingsPath, environment.credentials).load(), expected);
    }

    // Already normal: the file is left exactly as it is, even in a form the store would not
    // write itself.
    QFile file(environment.settingsPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Indented JSON of settings that are already normal, a form the store does not write itself.
    const QByteArray handWritten = QJsonDocument(expected.toJson()).toJson(QJsonDocument::Indented);
    file.write(handWritten);
    file.close();
    const QDateTime modified = QFileInfo(environment.settingsPath).lastModified();
    const AppEnvironment second = environment.build();
    EXPECT_EQ(second.settingsStore->load(), expected);
    EXPECT_EQ(fileBytes(environment.settingsPath), handWritten);
    // Identical bytes and an unchanged modification time show the build did not write the file.
    EXPECT_EQ(QFileInfo(environment.settingsPath).lastModified(), modified);
}

namespace {

TEST_F(AppEnvironmentTest, WithoutAHomeTheStartIsRefusedWithAClearMessage) {
    // Both variables are put back before any expectation runs, so a failure cannot leave the
    // process without HOME.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // The absence check at the end applies only when the folder was not already there.
    const bool rootFolderExisted = QFileInfo::exists(QStringLiteral("/.local/share/Tavrin"));
    qunsetenv("HOME");
    qunsetenv("XDG_DATA_HOME");
    const QString unset = describeFailure([&] { environment.build(); });
    // A relative data home is no data home either.
    qputenv("XDG_DATA_HOME", "relative/data");
    const QString relative = describeFailure([&] { environment.build(); });
    qputenv("HOME", oldHome);
    qputenv("XDG_DATA_HOME", oldData);
    for (const QString& text : {unset, relative}) {
        EXPECT_TRUE(text.contains(QStringLiteral("neither HOME nor XDG_DATA_HOME"))) << text.toStdString();
    }
    if (!rootFolderExisted) {
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/.local/share/Tavrin")));
    }
    // The relative path would resolve against the working directory, and nothing may be created
    // there.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative/data/Tavrin")));
    // With the variables restored, the same environment builds again.
    EXPECT_NO_THROW(environment.build());
}

} // namespace
