#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace tavrin {

// Dates shown with their time of day: a medium date and a short time in one locale and time
// zone, as "Dec 14, 2026, 8:01 AM" in US English.
class DateTimeFormatter {
public:
    DateTimeFormatter(const QLocale& locale, const QTimeZone& timeZone);

    QString string(const QDateTime& date) const;
    const QString& datePattern() const { return datePattern_; }

private:
    QLocale locale_;
    QTimeZone timeZone_;
    QString datePattern_;
    QString timePattern_;
};

// The one formatter of the application, built on first use (thread-safe) in the user's
// locale and time zone.
const DateTimeFormatter& sharedDateTimeFormatter();

} // namespace tavrin
