#pragma once

namespace tavrin::tour {

class ScreenTour;

// Develop over the sample library's raw photo: at fit, at 1:1, in crop mode, and the adjustments
// column scrolled from top to bottom. Each waits until the canvas shows the newest render.
void registerDevelopScreens(ScreenTour& tour);

} // namespace tavrin::tour
