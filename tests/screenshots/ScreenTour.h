#pragma once

#include "settings/SettingsScreens.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tavrin::tour {

class TourContext;

// One screen: brings the program there and returns its picture. Throws when the screen cannot be
// reached.
using Shot = std::function<QImage(TourContext&)>;
// Several screens reached one after another; their names are known before the tour runs.
using Series = std::function<QList<ScreenImage>(TourContext&)>;

// The named screens of the tour, in the order they are visited. A view adds its screens in
// registerScreens (Screens.cpp), one line each.
class ScreenTour {
public:
    void add(const QString& name, Shot shot);
    void addSeries(const QStringList& names, Series series);

    // Every screen's name, in order; each becomes <name>.png.
    QStringList names() const;

    // Visits every screen and writes its picture into `folder`. Stops at the first screen that
    // cannot be reached or written, naming it on standard error; false then.
    bool run(TourContext& context, const QString& folder) const;

private:
    struct Entry {
        QStringList names;
        Series series;
    };
    QList<Entry> entries_;
};

// The program's screens.
void registerScreens(ScreenTour& tour);

} // namespace tavrin::tour
