/*
 * Holds the tour's screens as entries, each a list of names with a function that produces their
 * pictures, and runs them in registration order into a folder. add wraps a single Shot as a
 * one-name series, so run handles both kinds in the same way. run checks that each entry returns
 * exactly its declared names, in order, before it saves any of that entry's pictures. It stops at
 * the first failure.
 */
#include "ScreenTour.h"

#include "core/Error.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace tavrin::tour {

void ScreenTour::add(const QString& name, Shot shot) {
    // The name is captured so the image produced at run time carries the name registered here.
    entries_.append({{name}, [name, shot = std::move(shot)](TourContext& context) {
                         return QList<ScreenImage>{{name, shot(context)}};
                     }});
}

void ScreenTour::addSeries(const QStringList& names, Series series) { entries_.append({names, std::move(series)}); }

QStringList ScreenTour::names() const {
    QStringList all;
    for (const Entry& entry : entries_) {
        all.append(entry.names);
    }
    return all;
}

namespace {

// Failures go to standard error with a fixed prefix; each written path goes to standard output.
void report(const QString& text) { std::fprintf(stderr, "screenshots: %s\n", qPrintable(text)); }

} // namespace

bool ScreenTour::run(TourContext& context, const QString& folder) const {
    if (!QDir().mkpath(folder)) {
        report(QStringLiteral("cannot create %1").arg(folder));
        return false;
    }
    for (const Entry& entry : entries_) {
        QList<ScreenImage> images;
        try {
            // Any exception, not only Error, ends the whole tour; describeException turns it into
            // text.
            images = entry.series(context);
        } catch (...) {
            report(QStringLiteral("%1 could not be reached: %2")
                       .arg(entry.names.join(QStringLiteral(", ")), describeException(std::current_exception())));
            return false;
        }
        QStringList produced;
        for (const ScreenImage& image : images) {
            produced.append(image.name);
        }
        // A missing name, an extra one or the right names in another order all fail the run.
        if (produced != entry.names) {
            report(QStringLiteral("expected the screens %1, got %2")
                       .arg(entry.names.join(QStringLiteral(", ")), produced.join(QStringLiteral(", "))));
            return false;
        }
        for (const ScreenImage& image : images) {
            const QString path = QDir(folder).filePath(image.name + QStringLiteral(".png"));
            // A null picture, a failed save and an empty file on disk all count as a failed write.
            if (image.image.isNull() || !image.image.save(path, "PNG") || QFileInfo(path).size() == 0) {
                report(QStringLiteral("%1 could not be written").arg(path));
                return false;
            }
            std::printf("%s\n", qPrintable(path));
        }
    }
    return true;
}

} // namespace tavrin::tour
