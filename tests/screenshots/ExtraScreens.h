#pragma once

namespace tavrin::tour {

class ScreenTour;

// Review at work (a selected photo in the inspector, the filled filters form, the open folder
// tree, an asset's context menu) and every Learn section over a small Learn library.
void registerExtraScreens(ScreenTour& tour);

} // namespace tavrin::tour
