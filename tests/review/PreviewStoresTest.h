#pragma once

#include "ReviewSidebarTestSupport.h"
#include "ReviewTestSupport.h"
#include "library/AIAnalysisStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"

namespace tavrin::test {

// The stores behind the preview screen over a catalog of their own, with a stand-in preview
// cache and time by hand.
class PreviewStoresTest : public SidebarStoresTest {
protected:
    AIAnalysisStore analysis{nullptr, nullptr, [] { return AIAnalysisSettings{}; }};
    ReviewPreviewStore previewStore;
    DevelopPreviewStore developPreviewStore;
    ReviewStore review{services, &assets, &analysis, &previewStore, &developPreviewStore, [] { return AIAnalysisSettings{}; }};
    FakeImageSource source;
    ManualClock clock;
};

} // namespace tavrin::test
