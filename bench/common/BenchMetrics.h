#pragma once

// The figure line every benchmark prints after its human-readable text, so that scripts can
// compare runs: "metric <name> <value> <unit>".

#include <QString>
#include <cstdio>
#include <string>

namespace tavrin::bench {

// The line without its newline; `decimals` digits after the point.
inline std::string metricLine(const std::string& name, double value, const std::string& unit, int decimals = 3) {
    const char* format = "metric %s %.*f %s";
    const int length = std::snprintf(nullptr, 0, format, name.c_str(), decimals, value, unit.c_str());
    std::string line(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(line.data(), line.size() + 1, format, name.c_str(), decimals, value, unit.c_str());
    return line;
}

inline void metric(const std::string& name, double value, const std::string& unit, int decimals = 3) {
    std::printf("%s\n", metricLine(name, value, unit, decimals).c_str());
    std::fflush(stdout); // a long run shows each figure as it comes
}
inline void metric(const char* name, double value, const char* unit, int decimals = 3) {
    metric(std::string(name), value, std::string(unit), decimals);
}
inline void metric(const QString& name, double value, const char* unit, int decimals = 3) {
    metric(name.toStdString(), value, std::string(unit), decimals);
}

} // namespace tavrin::bench
