// Measures the start of the program: the service environment built off the main thread and the
// composition root on it, until the stores exist, as the main window runs it.
//
//   startup_bench [--assets 100000] [--folders 400] [--runs 3] [--dir <folder>]
//
// Two libraries are measured: an empty catalog and one of --assets synthetic assets, with the
// access service's address on a loopback port that refuses connections. Every run is a fresh
// process (so its peak memory is its own); the figures are the median over the runs.
#include "ProcessMemory.h"
#include "SyntheticCatalog.h"

#include "app/AppComposition.h"
#include "app/MainWindow.h"
#include "app/TavrinAppMain.h"
#include "catalog/AppSettingsStore.h"
#include "catalog/CatalogStore.h"
#include "catalog/CredentialStore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace tavrin;

namespace {

// Flushed at once, so each line appears even while stdout is piped or the process later fails.
void metric(const QString& name, double value, const char* unit) {
    std::printf("metric %s %.3f %s\n", qUtf8Printable(name), value, unit);
    std::fflush(stdout);
}

// Listening on port 0 makes the system choose a free loopback port; once the probe is closed
// nothing listens there, so connections to it are refused unless another process takes the port.
quint16 refusingLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// One start in this process, over the data home the parent prepared.
int measure() {
    QElapsedTimer clock;
    clock.start();
    TavrinAppMain app;
    app.showMainWindow();
    if (!app.composition()) {
        QEventLoop loop;
        QObject::connect(&app, &TavrinAppMain::startupStateChanged, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (!app.composition()) {
        std::fprintf(stderr, "startup_bench: the start failed: %s\n",
                     qUtf8Printable(app.startupErrorMessage().value_or(QString())));
        return 1;
    }
    // The "start" and "peak" lines are the ones runChild parses from this process's stdout.
    std::printf("start %.3f ms\npeak %.1f MiB\n", elapsed, bench::peakResidentMegabytes());
    return 0;
}

// A data home with settings naming a refusing service and a catalog of `count` assets.
void prepare(const QString& dataHome, qint64 count, qint64 folders) {
    const QString appDir = dataHome + QStringLiteral("/Tavrin");
    QDir().mkpath(appDir);
    AppSettings settings = AppSettings::defaults();
    settings.accessAPIBaseURL = QStringLiteral("http://127.0.0.1:%1/v1/").arg(refusingLoopbackPort());
    AppSettingsStore(appDir + QStringLiteral("/settings.json"), std::make_shared<InMemoryCredentialStore>())
        .save(settings);
    CatalogStore catalog(appDir + QStringLiteral("/tavrin.sqlite3"));
    constexpr qint64 batch = 1000;
    for (qint64 first = 0; first < count; first += batch) {
        catalog.upsertAssets(bench::syntheticAssets(first, std::min(batch, count - first), folders));
    }
}

struct Figures {
    double startMs = 0;
    double peakMiB = 0;
};

// Runs this same executable with --measure, with the XDG data, config and cache homes under root
// so the child reads the prepared data, and the offscreen platform so no display is needed. stderr
// passes through and stdout is captured; a 120-second timeout, a crash or a nonzero exit gives
// nullopt, and a missing output line leaves that figure at 0.
std::optional<Figures> runChild(const QString& program, const QString& root) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--measure")});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        return std::nullopt;
    }
    Figures figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "start") {
            figures.startMs = words.value(1).toDouble();
        } else if (words.value(0) == "peak") {
            figures.peakMiB = words.value(1).toDouble();
        }
    }
    return figures;
}

// For an even count this takes the upper middle: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives index 2,
// the value 3; an empty list gives 0.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // --measure anywhere in the arguments switches to child mode, with a widget QApplication
        // and the names set before the start is measured.
        if (qstrcmp(argv[i], "--measure") == 0) {
            QApplication app(argc, argv);
            QApplication::setOrganizationName(QStringLiteral("Tavrin"));
            QApplication::setApplicationName(QStringLiteral("Tavrin"));
            return measure();
        }
    }

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("assets"), QStringLiteral("Assets in the large catalog (100000)."),
                      QStringLiteral("n"), QStringLiteral("100000")});
    parser.addOption({QStringLiteral("folders"), QStringLiteral("Folders they lie in (400)."), QStringLiteral("n"),
                      QStringLiteral("400")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Starts measured per catalog (3)."), QStringLiteral("n"),
                      QStringLiteral("3")});
    parser.addOption({QStringLiteral("dir"), QStringLiteral("Work folder (a temporary one by default)."),
                      QStringLiteral("folder")});
    parser.process(app);
    const qint64 assets = std::max<qint64>(0, parser.value(QStringLiteral("assets")).toLongLong());
    const qint64 folders = std::max<qint64>(1, parser.value(QStringLiteral("folders")).toLongLong());
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    QTemporaryDir temporary;
    // Without --dir the work goes into a temporary folder that is deleted at exit.
    const QString work = parser.isSet(QStringLiteral("dir")) ? parser.value(QStringLiteral("dir")) : temporary.path();
    // The empty catalog first, then the large one; with --assets 0 both passes use the same root
    // and are measured twice.
    for (const qint64 count : {qint64(0), assets}) {
        const QString root = QStringLiteral("%1/catalog-%2").arg(work).arg(count);
        // Output of an earlier run is removed, so every pass builds its catalog afresh.
        QDir(root).removeRecursively();
        QElapsedTimer building;
        building.start();
        try {
            prepare(root + QStringLiteral("/data"), count, folders);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "startup_bench: cannot prepare the catalog: %s\n", error.what());
            return 1;
        }
        std::printf("catalog of %lld assets prepared in %.1f s\n", static_cast<long long>(count),
                    building.elapsed() / 1000.0);
        QList<double> starts;
        QList<double> peaks;
        for (int run = 0; run < runs; ++run) {
            // Every run is a separate process, so the peak memory it reports is its own; one
            // failed run ends the whole bench with exit code 1.
            const std::optional<Figures> figures = runChild(QCoreApplication::applicationFilePath(), root);
            if (!figures) {
                std::fprintf(stderr, "startup_bench: a measured start failed\n");
                return 1;
            }
            starts.append(figures->startMs);
            peaks.append(figures->peakMiB);
        }
        // For example "startup_100000_assets" and "startup_100000_assets_peak_memory", each the
        // median over the runs.
        metric(QStringLiteral("startup_%1_assets").arg(count), median(starts), "ms");
        metric(QStringLiteral("startup_%1_assets_peak_memory").arg(count), median(peaks), "MiB");
        // With --dir the prepared root stays on disk after the pass.
        if (!parser.isSet(QStringLiteral("dir"))) {
            QDir(root).removeRecursively();
        }
    }
    return 0;
}
