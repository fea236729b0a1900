#pragma once

// The cases of ui_bench. A source file registers its cases with a static UiBenchCase; main()
// runs the cases named on the command line (--case NAME, repeatable), or all of them.
#include "ProcessMemory.h"

#include <QStringList>
#include <functional>
#include <string>
#include <vector>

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

// Percentile p (0…100) of the values; 0 for none.
double percentile(std::vector<double> values, double p);

} // namespace tavrin::bench
