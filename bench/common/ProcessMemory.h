#pragma once

// This process's resident memory, read from /proc/self/status, for the benchmarks' memory figures.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tavrin::bench {

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline qint64 statusKilobytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

// The peak resident memory so far (VmHWM), in MB.
inline double peakResidentMegabytes() { return static_cast<double>(statusKilobytes("VmHWM")) / 1024.0; }

// The current resident memory (VmRSS), in MB.
inline double residentMegabytes() { return static_cast<double>(statusKilobytes("VmRSS")) / 1024.0; }

// Starts a new peak of the resident memory from the current size.
inline void resetPeakResidentMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

} // namespace tavrin::bench
