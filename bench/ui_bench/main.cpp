// ui_bench [--case NAME]... [case options]
//
// Runs the registered view benchmarks on the offscreen platform with the dark palette, in a
// temporary data home. Without --case every case runs; --list names them.
#include "BenchMetrics.h"
#include "UiBench.h"
#include "rendering/kernels/ImageBufferPool.h"
#include "widgets/SharedColors.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPixmap>
#include <QWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace tavrin::bench {

std::vector<UiBenchCaseInfo>& uiBenchCases() {
    static std::vector<UiBenchCaseInfo> cases;
    return cases;
}

QString optionValue(const QStringList& arguments, const QString& option, const QString& fallback) {
    const qsizetype at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

namespace {

double cpuMilliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

double threadCpuMilliseconds() { return cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID); }

double processCpuMilliseconds() { return cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID); }

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::clamp(p / 100.0 * double(values.size() - 1) + 0.5, 0.0,
                                                           double(values.size() - 1)));
    return values[index];
}

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

void spinUntil(const std::function<bool()>& done, int limitMs, int stepMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, stepMs);
    }
}

void watchUntil(const std::function<bool()>& done, int limitMs, int tickMs) {
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(tickMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    tick.start();
    loop.exec();
}

void paint(QWidget* widget) {
    static QPixmap target;
    if (target.size() != widget->size()) {
        target = QPixmap(widget->size());
    }
    widget->render(&target);
}

} // namespace tavrin::bench

int main(int argc, char** argv) {
    // The allocator set as the program sets it: its heaps decide what a decode's memory costs.
    tavrin::ImageBufferPool::giveLargeBlocksBackWhenFreed();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    tavrin::SharedColors::applyDarkPalette(app);
    const QStringList arguments = app.arguments();

    auto& cases = tavrin::bench::uiBenchCases();
    std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    if (arguments.contains(QStringLiteral("--list"))) {
        for (const auto& c : cases) {
            std::printf("%s  %s\n", c.name.c_str(), c.help.c_str());
        }
        return 0;
    }
    QStringList wanted;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--case")) {
            wanted << arguments.at(i + 1);
        }
    }
    for (const auto& c : cases) {
        if (wanted.isEmpty() || wanted.contains(QString::fromStdString(c.name))) {
            std::printf("== %s\n", c.name.c_str());
            std::fflush(stdout);
            c.run(arguments);
        }
    }
    return 0;
}
