#pragma once

#include "develop/DevelopTestSupport.h"
#include "develop/ui/DevelopPreviewPipeline.h"
#include "library/AssetsStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ReviewStore.h"
#include "viewer/PreviewImageSource.h"

#include <QList>
#include <deque>

namespace tavrin::test {

// Thumbnails that never arrive: the filmstrip's and the zoom map's pictures play no part here.
class NoImages final : public PreviewImageSource {
public:
    std::optional<DecodedImage> cachedImage(const LibraryAsset&, ImageKind) override { return std::nullopt; }
    std::optional<DecodedImage> requestDecodedImage(const LibraryAsset&, ImageKind, Completion) override {
        return std::nullopt;
    }
    std::optional<QSize> imageFilePixelSize(const LibraryAsset&, ImageKind) override { return std::nullopt; }
};

// A renderer and histogram computer that keep every started job until the test finishes it,
// so that a test decides the order in which results arrive.
struct ManualRenders {
    struct Render {
        LibraryAsset asset;
        MetalPreviewRenderRequest request;
        DevelopPreviewPipeline::RenderCompletion done;
    };
    struct Histogram {
        QImage image;
        DevelopPreviewPipeline::HistogramCompletion done;
    };
    QList<Render> renders;
    QList<Histogram> histograms;

    DevelopPreviewPipeline::Services services(std::optional<QUuid>& selection, QStringList& statuses) {
        DevelopPreviewPipeline::Services made;
        made.render = [this](const LibraryAsset& asset, const MetalPreviewRenderRequest& request,
                             DevelopPreviewPipeline::RenderCompletion done) {
            renders.append({asset, request, std::move(done)});
        };
        made.histogram = [this](const QImage& image, DevelopPreviewPipeline::HistogramCompletion done) {
            histograms.append({image, std::move(done)});
        };
        made.selectedAssetID = [&selection] { return selection; };
        made.statusMessage = [&statuses](const QString& text) { statuses.append(text); };
        return made;
    }

    // Finishes render `index` with an image whose width tells the renders apart.
    void finish(int index, int width = 40, int height = 30) {
        QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::gray);
        renders[index].done(WorkResult<DevelopRenderResult>::success(DevelopRenderResult{image, width, height}));
    }
    void fail(int index, const QString& text) {
        renders[index].done(WorkResult<DevelopRenderResult>::failure(
            std::make_exception_ptr(Error(QStringLiteral("Test"), 1, text))));
    }
    void finishHistogram(int index, double redPeak) {
        DevelopHistogram histogram = DevelopHistogram::empty();
        histogram.red[10] = redPeak;
        histograms[index].done(WorkResult<DevelopHistogram>::success(histogram));
    }
};

// The stores Develop's views show besides the develop store, as the composition root builds
// them: the visible window and the review store's selection of it.
class DevelopViewsTest : public DevelopStoreTest {
protected:
    // The window and its selected asset.
    void show(const QList<LibraryAsset>& window, const LibraryAsset& selected) {
        assetsStore.setVisibleAssets(window);
        review.selectAsset(selected.id, PreviewSelectionIntent::jump, window);
        selection = selected.id;
    }
    LibraryServices libraryServices() {
        LibraryServices made;
        made.catalogStore = catalogStore;
        return made;
    }

    NoImages images;
    DevelopPreviewStore previews;
    AssetsStore assetsStore{libraryServices()};
    ReviewStore review{libraryServices(), &assetsStore, nullptr, nullptr};
};

} // namespace tavrin::test
