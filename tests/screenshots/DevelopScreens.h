#pragma once

#include <QImage>

namespace tavrin::tour {

class ScreenTour;
class TourContext;

// Develop over the sample library's raw photo: at fit, at 1:1, in crop mode, and the adjustments
// column scrolled from top to bottom. Each waits until the canvas shows the newest render.
void registerDevelopScreens(ScreenTour& tour);

// The main window in Develop with whatever photo is selected, once its render is on the canvas.
QImage developWhenRendered(TourContext& t);

} // namespace tavrin::tour
