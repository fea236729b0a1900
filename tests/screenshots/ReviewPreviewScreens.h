#pragma once

namespace tavrin::tour {

class ScreenTour;

// The Review preview at fit and at 1:1, with the zoom map and the filmstrip.
void registerReviewPreviewScreens(ScreenTour& tour);

} // namespace tavrin::tour
