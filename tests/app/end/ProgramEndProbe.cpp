// The program, ended the way tavrin's main ends it, at the end of the time given to saving edits
// while the edit's render still runs on the background worker: a 24-megapixel photo is imported
// and opened in Develop, its exposure is changed, and the program is quit at once with 300 ms for
// the saving. The test reads the exit status: 0 is the one good end; 2 when the run could not be
// set up, 3 when the render had ended before the program did (the run then proves nothing).
// A static object destroyed while that render runs stops the process with a signal, as OpenCV's
// parallel runtime torn down under the render does now and then.
// Usage: tavrin_end_probe FOLDER, with XDG_DATA_HOME (and the config and cache homes) set.
#include "access/AccessAPIClient.h"
#include "app/AppComposition.h"
#include "app/AppEnvironment.h"
#include "app/TavrinAppMain.h"
#include "catalog/AppSettingsStore.h"
#include "catalog/CatalogStore.h"
#include "catalog/CredentialStore.h"
#include "develop/DevelopStore.h"
#include "fixtures/ImageFixtures.h"
#include "library/ImportStore.h"
#include "library/ReviewStore.h"
#include "rendering/BackgroundWorker.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kSetUpFailed = 2;
constexpr int kRenderEndedFirst = 3;

struct StaticTeardownWatch {
    ~StaticTeardownWatch() {
        if (tavrin::BackgroundWorker::shared().queue().activeThreadCount() > 0) {
            std::fputs("end probe: static objects destroyed while the program's render still runs\n", stderr);
            std::abort();
        }
    }
};
StaticTeardownWatch watch;

bool waitFor(const std::function<bool()>& done, int timeoutMs = 600000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

int fail(const char* what) {
    std::fprintf(stderr, "end probe: %s\n", what);
    return kSetUpFailed;
}

int run(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    if (argc < 2) {
        return fail("no folder given");
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString photos = QDir(folder).filePath(QStringLiteral("Photos"));
    if (!QDir().mkpath(photos) ||
        !tavrin::fixtures::writeJPEG(QDir(photos).filePath(QStringLiteral("IMG_0001.jpg")),
                                     tavrin::fixtures::makePhotoLikePattern(6000, 4000))) {
        return fail("cannot write the photo");
    }

    tavrin::AppEnvironmentFactories factories;
    const auto credentials = std::make_shared<tavrin::InMemoryCredentialStore>();
    const QString settingsPath = QDir(folder).filePath(QStringLiteral("settings.json"));
    factories.settingsStore = [settingsPath, credentials] {
        return std::make_shared<tavrin::AppSettingsStore>(settingsPath, credentials);
    };
    // Nothing listens on port 9 of the loopback: the service checks fail at once and stay local.
    factories.accessClient = [](const QString&) {
        return std::make_shared<tavrin::AccessAPIClient>(QStringLiteral("http://127.0.0.1:9/v1/"),
                                                         std::chrono::seconds(2));
    };
    const QString defaultsPath = QDir(folder).filePath(QStringLiteral("defaults.ini"));
    factories.registrationSettings = [defaultsPath] {
        return std::make_unique<QSettings>(defaultsPath, QSettings::IniFormat);
    };

    tavrin::TavrinAppMain tavrin([factories] { return tavrin::AppEnvironment::live(factories); });
    tavrin.showMainWindow();
    if (!waitFor([&] { return tavrin.composition() != nullptr; })) {
        return fail("the program did not start");
    }
    tavrin::AppComposition& composition = *tavrin.composition();
    const QFuture<void> imported = composition.importStore()->importFolder(photos);
    if (!waitFor([&] { return imported.isFinished(); })) {
        return fail("the import did not end");
    }
    const std::optional<tavrin::LibraryAsset> asset =
        composition.environment().catalogStore->assetByFilePath(QDir(photos).filePath(QStringLiteral("IMG_0001.jpg")));
    if (!asset) {
        return fail("the photo was not imported");
    }
    composition.reviewStore()->setSelectedAssetID(asset->id);
    const QFuture<void> opened = composition.developStore()->developModeDidAppear();
    if (!waitFor([&] { return opened.isFinished(); })) {
        return fail("Develop did not open the photo");
    }
    composition.developStore()->setAdjustmentValue(tavrin::DevelopAdjustmentField::exposureEV, 1);

    tavrin.setEditSavingTimeout(std::chrono::milliseconds(300));
    QTimer::singleShot(0, &tavrin, [&tavrin] { tavrin.requestQuit(); });
    const int status = tavrin.exec();
    if (!tavrin.composition()->hasUnfinishedEdits() ||
        tavrin::BackgroundWorker::shared().queue().activeThreadCount() == 0) {
        std::fputs("end probe: the render ended before the program did\n", stderr);
        return kRenderEndedFirst;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) { tavrin::TavrinAppMain::endProcess(run(argc, argv)); }
