#pragma once

#include <QDateTime>

namespace tavrin {

// Seconds between 1970-01-01 and 2001-01-01, both UTC: the epoch of dates in the settings file.
inline constexpr qint64 kReferenceDateOffsetSeconds = 978307200;

// Dates in the settings file: (fractional) seconds since 2001-01-01 00:00:00 UTC.
double referenceSeconds(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);

// Dates in the database: whole seconds since 1970, truncated toward zero.
qint64 unixSeconds(const QDateTime& date);
QDateTime dateFromUnixSeconds(qint64 seconds);

// Fractional seconds since 1970 with millisecond resolution.
double unixSecondsExact(const QDateTime& date);
QDateTime dateFromUnixSecondsExact(double seconds);

} // namespace tavrin
