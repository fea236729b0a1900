#pragma once

// The cases of ui_bench. A source file registers its cases with a static UiBenchCase; main()
// runs the cases named on the command line (--case NAME, repeatable), or all of them.
#include "ProcessMemory.h"

#include <QElapsedTimer>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace tavrin::bench {

struct UiBenchCaseInfo {
    std::string name;
    std::string help;
    // Gets the whole command line; reads its own options.
    std::function<void(const QStringList& arguments)> run;
};

std::vector<UiBenchCaseInfo>& uiBenchCases();

struct UiBenchCase {
    UiBenchCase(std::string name, std::string help, std::function<void(const QStringList&)> run) {
        uiBenchCases().push_back({std::move(name), std::move(help), std::move(run)});
    }
};

// The value after `option` on the command line, or `fallback`.
QString optionValue(const QStringList& arguments, const QString& option, const QString& fallback = QString());

// The calling thread's CPU time in milliseconds: on a busy machine, frame costs measured with
// it do not include the time the thread waited for a processor.
double threadCpuMilliseconds();
// The CPU time of the whole process so far, every thread together, in milliseconds.
double processCpuMilliseconds();

// Percentile p (0…100) of the values; 0 for none.
double percentile(std::vector<double> values, double p);

// Milliseconds since `timer` started.
double msSince(const QElapsedTimer& timer);

// Runs the event loop, `stepMs` at a time, until `done` holds or `limitMs` pass.
void spinUntil(const std::function<bool()>& done, int limitMs = 30000, int stepMs = 2);

// Runs the event loop until `done` holds or `limitMs` pass, asking every `tickMs` from a precise
// timer: the thread sleeps between the asks, so that watching takes no processor from the work
// watched.
void watchUntil(const std::function<bool()>& done, int limitMs, int tickMs);

// One full paint of the widget, the way the window system would ask for it, without the
// platform's flush to the screen.
void paint(QWidget* widget);

} // namespace tavrin::bench
