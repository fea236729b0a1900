#pragma once

#include "catalog/LibraryAsset.h"
#include "core/SingleShotScheduler.h"

#include <QWidget>

namespace tavrin {

class AIAnalysisStore;
class AssetsStore;
class PreviewImageSource;
class ReviewActions;
class ReviewPreviewStore;
class ReviewPreviewViewContent;
class ReviewStore;

// The thin wrapper around the preview's image area: creates it once with the stores and the
// asset, and hands it each new asset, so the area keeps its state and resets itself when
// the asset shown changes.
class ReviewPreviewView : public QWidget {
    Q_OBJECT
public:
    ReviewPreviewView(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore, ReviewPreviewStore& reviewPreviewStore,
                      ReviewStore& reviewStore, ReviewActions& reviewActions, PreviewImageSource& source,
                      const LibraryAsset& asset, const SchedulerFactory& schedulers = {}, QWidget* parent = nullptr);

    void setAsset(const LibraryAsset& asset);
    ReviewPreviewViewContent& content() const { return *content_; }

private:
    ReviewPreviewViewContent* content_;
};

} // namespace tavrin
