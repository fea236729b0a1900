#pragma once

#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "library/LibraryServices.h"
#include "library/LibraryStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "review/ReviewView.h"

#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

namespace tavrin {
class PreviewModeView;
}

namespace tavrin::bench {

// The photos an import case imports: --photos (`defaultCount`) camera-like JPEGs of --megapixels
// 24, --turned 80 percent of them turned, written to a temporary folder.
struct ImportedPhotos {
    ImportedPhotos(const QStringList& arguments, int defaultCount);

    int count = 0;
    QTemporaryDir folder;
};

// The program's services, stores and Review view over a fresh catalog, linked as the composition
// root links them, for the cases that import into the Review view: the window follows the
// selection, a running import makes the pictures the screen wants first, and a photo opened
// before its pictures are written waits for them. The view is shown at `viewSize`.
struct ImportingReview {
    explicit ImportingReview(const QSize& viewSize);

    // Selects the photo of the window and shows it in the preview; null when no preview shows.
    PreviewModeView* openPreview(const QUuid& id);
    // Whether the preview shows the selected photo `id`: any picture of it, or its own preview
    // (not its thumbnail standing in).
    bool showsPhoto(const QUuid& id, bool ownPreview);

    LibraryServices services;
    AssetsStore assets;
    AIAnalysisStore ai;
    ReviewPreviewStore previews;
    ReviewStore review;
    ReviewActions actions;
    LibraryStore library;
    ImportStore imports;
    ReviewView view;
};

} // namespace tavrin::bench
