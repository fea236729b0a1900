// Metadata extraction through the bridge over a folder of JPEGs, against `exiv2 -pa` on the
// same files in the same run.
//   metadata_bench [--count N] [--source-folder DIR]
// Without a source folder, the two complete sample JPEGs of golang-github-rwcarlsen-goexif-dev
// (GPS, lens, maker notes) are copied round-robin into a temporary folder until it holds N files
// (1000 by default); the package's other samples hold EXIF blocks without image data.
#include "BenchMetrics.h"
#include "import/MetadataEngineBridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using namespace tavrin;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int count = 1000;
    const QString samples = QStringLiteral("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif");
    QStringList sources{samples + QStringLiteral("/sample1.jpg"), samples + QStringLiteral("/samples/has-lens-info.jpg")};
    QString sourceFolder;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--count")) {
            count = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--source-folder")) {
            sourceFolder = args[i + 1];
        }
    }
    if (!sourceFolder.isEmpty()) {
        sources.clear();
        const QDir dir(sourceFolder);
        for (const QString& name : dir.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::Files, QDir::Name)) {
            sources << dir.filePath(name);
        }
    }
    for (const QString& source : sources) {
        if (!QFileInfo(source).isFile()) {
            std::fprintf(stderr, "missing sample %s\n", qPrintable(source));
            return 1;
        }
    }
    if (sources.isEmpty() || count < 1) {
        std::fprintf(stderr, "no JPEGs to read\n");
        return 1;
    }
    QTemporaryDir folder;
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString& source = sources[i % sources.size()];
        const QString target = folder.filePath(QStringLiteral("%1-%2").arg(i).arg(QFileInfo(source).fileName()));
        QFile::copy(source, target);
        files << target;
    }

    MetadataEngineBridge bridge;
    int failures = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
        try {
            bridge.extractMetadata(file);
        } catch (const MetadataEngineBridgeError&) {
            ++failures;
        }
    }
    const double bridgeRate = files.size() / (timer.nsecsElapsed() / 1e9);
    std::printf("%lld files through the bridge, %d without metadata\n", static_cast<long long>(files.size()), failures);
    bench::metric("metadata_bridge_files_per_second", bridgeRate, "files/s", 1);

    const QString exiv2 = QStandardPaths::findExecutable(QStringLiteral("exiv2"));
    if (exiv2.isEmpty()) {
        std::printf("exiv2 tool not installed: no comparison\n");
        return 0;
    }
    // The tool takes many files per run, so process start-up does not dominate its rate.
    timer.restart();
    constexpr int filesPerRun = 200;
    for (int start = 0; start < files.size(); start += filesPerRun) {
        QProcess tool;
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.setStandardErrorFile(QProcess::nullDevice());
        tool.start(exiv2, QStringList{QStringLiteral("-pa")} + files.mid(start, filesPerRun));
        tool.waitForFinished(-1);
    }
    const double toolRate = files.size() / (timer.nsecsElapsed() / 1e9);
    bench::metric("exiv2_tool_files_per_second", toolRate, "files/s", 1);
    // Our time for the files over the tool's: lower is better.
    bench::metric("metadata_bridge_time_ratio_vs_exiv2", toolRate / bridgeRate, "x", 2);
    return 0;
}
