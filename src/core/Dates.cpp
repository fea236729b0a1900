#include "core/Dates.h"

#include <QTimeZone>
#include <cmath>

namespace tavrin {

double unixSecondsExact(const QDateTime& date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime dateFromUnixSecondsExact(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)), QTimeZone::utc());
}

double referenceSeconds(const QDateTime& date) {
    return unixSecondsExact(date) - static_cast<double>(kReferenceDateOffsetSeconds);
}

QDateTime dateFromReferenceSeconds(double seconds) {
    return dateFromUnixSecondsExact(seconds + static_cast<double>(kReferenceDateOffsetSeconds));
}

qint64 unixSeconds(const QDateTime& date) {
    const qint64 ms = date.toMSecsSinceEpoch();
    return ms / 1000; // C++ division truncates toward zero
}

QDateTime dateFromUnixSeconds(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

} // namespace tavrin
