#include "core/DateTimeFormatting.h"

#include <QRegularExpression>

namespace tavrin {

namespace {

// Qt offers long and short date formats only. A medium one is the long format without the
// weekday and with the abbreviated month name: "dddd, MMMM d, yyyy" gives "MMM d, yyyy".
QString mediumDatePattern(const QLocale& locale) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.\\s]*|[,\\s]*d{4}"));
    pattern.remove(weekday);
    static const QRegularExpression fullMonth(QStringLiteral("(?<!M)MMMM(?!M)"));
    pattern.replace(fullMonth, QStringLiteral("MMM"));
    return pattern.trimmed();
}

} // namespace

DateTimeFormatter::DateTimeFormatter(const QLocale& locale, const QTimeZone& timeZone)
    : locale_(locale), timeZone_(timeZone), datePattern_(mediumDatePattern(locale)),
      timePattern_(locale.timeFormat(QLocale::ShortFormat)) {}

QString DateTimeFormatter::string(const QDateTime& date) const {
    const QDateTime local = date.toTimeZone(timeZone_);
    return locale_.toString(local, datePattern_) + QStringLiteral(", ") + locale_.toString(local, timePattern_);
}

const DateTimeFormatter& sharedDateTimeFormatter() {
    static const DateTimeFormatter formatter(QLocale(), QTimeZone::systemTimeZone());
    return formatter;
}

} // namespace tavrin
