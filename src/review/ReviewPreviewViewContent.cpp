#include "review/ReviewPreviewViewContent.h"

#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "review/AssetContextMenuView.h"
#include "viewer/ReviewPreviewLoader.h"
#include "viewer/FullDefinitionZoomView.h"
#include "viewer/ZoomGeometry.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace tavrin {

namespace {

bool sameInputs(const FullDefinitionZoomView::Inputs& a, const FullDefinitionZoomView::Inputs& b) {
    return a.assetID == b.assetID && a.image.cacheKey() == b.image.cacheKey() && a.imageSize == b.imageSize &&
           a.displayScale == b.displayScale && a.minimumZoomScale == b.minimumZoomScale &&
           a.maximumZoomScale == b.maximumZoomScale && a.requestedViewport == b.requestedViewport;
}

// The zoom's spring: it settles in about half a second (its response) and overshoots by well
// under one percent (its damping fraction).
constexpr double zoomSpringResponseSeconds = 0.5;
constexpr double zoomSpringDampingFraction = 0.85;

qreal zoomEaseCurve(qreal fraction) { return ReviewPreviewViewContent::zoomEaseProgress(fraction); }

} // namespace

double ReviewPreviewViewContent::zoomEaseProgress(double fraction) {
    if (fraction <= 0) {
        return 0;
    }
    if (fraction >= 1) {
        return 1; // the target exactly, whatever is left of the spring's swing
    }
    const double seconds = fraction * zoomEaseMilliseconds / 1000.0;
    const double omega = 2 * std::numbers::pi / zoomSpringResponseSeconds;
    const double zeta = zoomSpringDampingFraction;
    const double dampedOmega = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * seconds);
    return 1 - decay * (std::cos(dampedOmega * seconds) + zeta * omega / dampedOmega * std::sin(dampedOmega * seconds));
}

ReviewPreviewViewContent::ReviewPreviewViewContent(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore,
                                                   ReviewPreviewStore& reviewPreviewStore, ReviewStore& reviewStore,
                                                   ReviewActions& reviewActions, PreviewImageSource& source,
                                                   const LibraryAsset& asset, const SchedulerFactory& schedulers,
                                                   QWidget* parent)
    : QWidget(parent), assetsStore_(assetsStore), aiAnalysisStore_(aiAnalysisStore),
      reviewPreviewStore_(reviewPreviewStore), reviewStore_(reviewStore), reviewActions_(reviewActions),
      schedulers_(schedulers), loader_(new ReviewPreviewLoader(source, schedulers, this, ReviewPreviewLoader::fullDefinitionRest)),
      zoomEase_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    zoomEase_->setDuration(zoomEaseMilliseconds);
    QEasingCurve spring;
    spring.setCustomType(zoomEaseCurve);
    zoomEase_->setEasingCurve(spring);
    connect(zoomEase_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (zoomEase_->state() == QAbstractAnimation::Running) {
            easedRatio_ = value.toDouble();
            applyLayout();
        }
    });
    connect(zoomEase_, &QVariantAnimation::finished, this, &ReviewPreviewViewContent::settleZoomEase);

    statusColumn_ = new QWidget(this);
    auto* column = new QVBoxLayout(statusColumn_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addStretch(1);
    busyIndicator_ = new QProgressBar(statusColumn_);
    busyIndicator_->setRange(0, 0); // busy
    busyIndicator_->setTextVisible(false);
    busyIndicator_->setFixedSize(96, 6);
    column->addWidget(busyIndicator_, 0, Qt::AlignHCenter);
    statusLabel_ = makePlainLabel(QString(), statusColumn_);
    statusLabel_->setFont(textFont(TextStyle::callout));
    statusLabel_->setAlignment(Qt::AlignCenter);
    statusLabel_->setWordWrap(true);
    SharedColors::setForeground(statusLabel_, SharedColors::secondaryText());
    column->addWidget(statusLabel_);
    column->addStretch(1);
    // Right-clicks on the column reach the area's menu.
    statusColumn_->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(loader_, &ReviewPreviewLoader::imagesChanged, this, &ReviewPreviewViewContent::applyLayout);
    // The store decides whether anything can write the file sooner.
    connect(loader_, &ReviewPreviewLoader::fullDefinitionImageUnavailable, this,
            [this](const LibraryAsset& asset) { reviewPreviewStore_.fullDefinitionImageUnavailable(asset); });
    connect(&reviewStore_, &ReviewStore::selectedAssetIDChanged, this,
            [this] { loader_->setSelectedAssetID(reviewStore_.selectedAssetID()); });
    ReviewPreviewStore* store = &reviewPreviewStore_;
    connect(store, &ReviewPreviewStore::previewCacheRefreshTokenChanged, this, [this] { loader_->refresh(); });
    connect(store, &ReviewPreviewStore::picturesBeingWrittenChanged, this,
            [this] { loader_->setPicturesBeingWritten(reviewPreviewStore_.picturesBeingWritten()); });
    loader_->setPicturesBeingWritten(reviewPreviewStore_.picturesBeingWritten());
    connect(store, &ReviewPreviewStore::channelZoomRatioChanged, this, &ReviewPreviewViewContent::zoomRatioChanged);
    connect(store, &ReviewPreviewStore::viewportUpdateTokenChanged, this, [this] {
        loader_->loadMissingImages();
        applyLayout();
    });
    connect(store, &ReviewPreviewStore::channelPreviewStateChanged, this, &ReviewPreviewViewContent::applyLayout);
    connect(store, &ReviewPreviewStore::fullDefinitionGenerationInProgressAssetIDsChanged, this,
            &ReviewPreviewViewContent::applyLayout);
    setAsset(asset);
}

ReviewPreviewViewContent::~ReviewPreviewViewContent() = default;

QColor ReviewPreviewViewContent::gradientStartColor() { return QColor::fromRgbF(0.11f, 0.12f, 0.14f); }
QColor ReviewPreviewViewContent::gradientEndColor() { return QColor::fromRgbF(0.05f, 0.06f, 0.08f); }

QBrush ReviewPreviewViewContent::backgroundBrush() {
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, gradientStartColor());
    gradient.setColorAt(1, gradientEndColor());
    return QBrush(gradient);
}

void ReviewPreviewViewContent::setAsset(const LibraryAsset& asset) {
    if (isZoomEasing() && asset.id != asset_.id) {
        // The new asset opens at the target ratio; the held point was the old image's.
        zoomEase_->stop();
        easedRatio_.reset();
        easeAnchor_.reset();
        easeReportOwed_ = false;
    }
    asset_ = asset;
    // A new asset drops the previous one's images and announces it, which rebuilds the screen.
    loader_->setAsset(asset, reviewStore_.selectedAssetID());
}

ReviewPreviewLayout::Inputs ReviewPreviewViewContent::layoutInputs(bool settled) const {
    const std::optional<double> eased = settled ? std::nullopt : easedRatio_;
    ReviewPreviewLayout::Inputs inputs;
    inputs.zoomRatio = eased.value_or(reviewPreviewStore_.channelZoomRatio());
    inputs.channelState = reviewPreviewStore_.channelPreviewState();
    if (eased && loader_->fullDefinitionImage()) {
        // On the way to or from the fitted image the full-definition image keeps its own size;
        // only the last frame switches to the preview's (the same drawn size at ratio 0).
        inputs.channelState = ChannelPreviewState::fullDefinition;
    }
    inputs.isGeneratingFullDefinition = reviewPreviewStore_.fullDefinitionGenerationInProgressAssetIDs().contains(asset_.id);
    inputs.previewImage = loader_->previewImage();
    inputs.fullDefinitionImage = loader_->fullDefinitionImage();
    inputs.previewFileSize = loader_->filePixelSize(ImageKind::preview);
    // The full-definition file's size matters only while no image stands in for it.
    if (!inputs.previewImage && !inputs.fullDefinitionImage && inputs.channelState == ChannelPreviewState::fullDefinition) {
        inputs.fullDefinitionFileSize = loader_->filePixelSize(ImageKind::fullDefinition);
    }
    inputs.containerSize = QSizeF(size());
    inputs.loadError = loader_->loadError();
    return inputs;
}

ReviewPreviewLayout ReviewPreviewViewContent::layoutNow() const {
    ReviewPreviewLayout layout = ReviewPreviewLayout::compute(layoutInputs(false));
    if (!easedRatio_ || layout.display != ReviewPreviewLayout::Display::zoomView || !layout.displayedImageSize ||
        !(layout.displayedImageSize->width() > 0)) {
        return layout;
    }
    const ReviewPreviewLayout settled = settledLayout();
    if (!settled.displayedImageSize) {
        return layout;
    }
    const double target = std::clamp(reviewPreviewStore_.channelZoomRatio(), 0.0, 1.0);
    const double span = target - easeFromRatio_;
    // The spring's swing past the target is left out: the screen never goes beyond either end.
    const double progress = std::abs(span) > 1e-12 ? std::clamp((*easedRatio_ - easeFromRatio_) / span, 0.0, 1.0) : 1.0;
    const double targetWidth = settled.displayedImageSize->width() * settled.displayScale;
    const double width = easeFromWidth_ + progress * (targetWidth - easeFromWidth_);
    layout.displayScale = width / layout.displayedImageSize->width();
    return layout;
}

ReviewPreviewLayout ReviewPreviewViewContent::settledLayout() const {
    return ReviewPreviewLayout::compute(layoutInputs(true));
}

ReviewPreviewScales::Inputs ReviewPreviewViewContent::scaleInputs(const ReviewPreviewLayout& layout) const {
    return ReviewPreviewScales::Inputs{loader_->filePixelSize(ImageKind::preview), layout.displayedImageSize,
                                       loader_->fullDefinitionImage().has_value(), QSizeF(size())};
}

QImage ReviewPreviewViewContent::displayedImage() const {
    switch (shown_.display) {
    case ReviewPreviewLayout::Display::zoomView:
        return loader_->fullDefinitionImage() ? loader_->fullDefinitionImage()->image : QImage();
    case ReviewPreviewLayout::Display::previewOnly:
        return shown_.displayedImage ? shown_.displayedImage->image : QImage();
    case ReviewPreviewLayout::Display::status:
        break;
    }
    return {};
}

std::optional<QString> ReviewPreviewViewContent::loadError() const { return loader_->loadError(); }

QString ReviewPreviewViewContent::statusText() const { return statusLabel_->text(); }

bool ReviewPreviewViewContent::showsStatus() const { return !statusColumn_->isHidden(); }

QRectF ReviewPreviewViewContent::previewImageRect() const {
    if (shown_.display != ReviewPreviewLayout::Display::previewOnly || !shown_.displayedImageSize) {
        return {};
    }
    const QSizeF drawn = *shown_.displayedImageSize * shown_.displayScale;
    return QRectF(QPointF((width() - drawn.width()) / 2.0, (height() - drawn.height()) / 2.0), drawn);
}

void ReviewPreviewViewContent::ensureZoomView() {
    if (zoomView_ != nullptr) {
        return;
    }
    zoomView_ = new FullDefinitionZoomView(this, schedulers_);
    zoomView_->setBackgroundBrush(backgroundBrush());
    zoomView_->setGeometry(rect());
    zoomView_->hide();
    FullDefinitionZoomView::Callbacks callbacks;
    callbacks.onViewportChange = [this](const QRectF& visibleRect, const QSizeF& viewSize) {
        reportViewport(visibleRect, viewSize);
    };
    callbacks.onZoomScaleChange = [this](double scale) { applyGestureZoomScale(scale); };
    callbacks.onWheelZoom = [this](double delta) { applyWheelZoom(delta); };
    zoomView_->setCallbacks(std::move(callbacks));
    // The user's own scrolls, drags, wheel turns and pinches never wait for an ease.
    zoomView_->viewport()->installEventFilter(this);
}

bool ReviewPreviewViewContent::eventFilter(QObject* watched, QEvent* event) {
    if (zoomView_ != nullptr && watched == zoomView_->viewport()) {
        switch (event->type()) {
        case QEvent::Wheel:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NativeGesture: finishZoomEase(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ReviewPreviewViewContent::isZoomEasing() const { return zoomEase_->state() == QAbstractAnimation::Running; }

void ReviewPreviewViewContent::setZoomEaseEnabled(bool enabled) {
    zoomEaseEnabled_ = enabled;
    if (!enabled) {
        finishZoomEase();
    }
}

void ReviewPreviewViewContent::finishZoomEase() {
    if (!isZoomEasing()) {
        return;
    }
    zoomEase_->stop();
    settleZoomEase();
}

void ReviewPreviewViewContent::settleZoomEase() {
    easedRatio_.reset();
    applyLayout(); // the last frame: the target, still around the held image point
    easeAnchor_.reset();
    // A report held back during the ease is owed now: the frame that scheduled it may have been
    // the last one that changed the scale (the spring reaches the target before it ends).
    if (std::exchange(easeReportOwed_, false) && zoomView_ != nullptr && zoomView_->isVisible()) {
        reportViewport(zoomView_->visibleRect(), QSizeF(zoomView_->viewport()->size()));
    }
}

void ReviewPreviewViewContent::zoomRatioChanged() {
    const double target = std::clamp(reviewPreviewStore_.channelZoomRatio(), 0.0, 1.0);
    const double from = shownRatio_;
    const bool wasEasing = isZoomEasing();
    // Eased only where the ratio shows (the zoom view is up) and the change is not the user's
    // own wheel or pinch, which follow the hand at once.
    const bool ease = zoomEaseEnabled_ && !userZoom_ && isVisible() && zoomView_ != nullptr &&
                      zoomView_->isVisible() && shown_.display == ReviewPreviewLayout::Display::zoomView &&
                      std::abs(from - target) > 1e-9;
    zoomEase_->stop();
    easeReportOwed_ = false;
    if (ease) {
        // A new target during an ease keeps the point the first one held.
        if (!wasEasing || !easeAnchor_) {
            easeAnchor_ = zoomView_->geometryNow().normalizedCentre(zoomView_->scrollOrigin());
        }
        easeFromRatio_ = from;
        easeFromWidth_ = shown_.displayedImageSize.value_or(QSizeF()).width() * shown_.displayScale;
        easedRatio_ = from; // the screen stays where it is until the first step
    } else {
        easedRatio_.reset();
    }
    applyZoomRatio(target);
    loader_->loadMissingImages();
    if (!ease) {
        applyLayout();
        easeAnchor_.reset();
        return;
    }
    zoomEase_->setStartValue(from);
    zoomEase_->setEndValue(target);
    zoomEase_->start();
}

void ReviewPreviewViewContent::applyLayout() {
    const ReviewPreviewLayout::Display before = shown_.display;
    shown_ = layoutNow();
    shownRatio_ = std::clamp(easedRatio_.value_or(reviewPreviewStore_.channelZoomRatio()), 0.0, 1.0);
    const bool zooming = shown_.display == ReviewPreviewLayout::Display::zoomView;

    if (zooming) {
        ensureZoomView();
        // The image arrives in the zoom view: it may come long after the ratio was set (a file
        // written after it was asked for).
        const bool arriving = zoomView_->isHidden() || zoomView_->inputs().assetID != asset_.id;
        FullDefinitionZoomView::Inputs inputs;
        inputs.assetID = asset_.id;
        inputs.image = loader_->fullDefinitionImage()->image;
        inputs.imageSize = shown_.displayedImageSize.value_or(QSizeF());
        inputs.displayScale = shown_.displayScale;
        inputs.minimumZoomScale = shown_.minimumZoomScale;
        inputs.maximumZoomScale = shown_.maximumZoomScale;
        // Without a region of its own the image opens around its centre, as a zoom from the
        // fitted picture does.
        inputs.requestedViewport = reviewPreviewStore_.fullDefinitionViewport(asset_.id)
                                       .value_or(FullDefinitionViewport{asset_.id, QRectF(0, 0, 1, 1)});
        inputs.zoomAnchor = easeAnchor_;
        if (!sameInputs(inputs, zoomView_->inputs())) {
            zoomView_->setInputs(inputs);
        }
        zoomView_->show();
        if (arriving && !isZoomEasing()) {
            // Only the requested region's centre is kept at another scale: the region stored
            // (which the zoom map frames) becomes what the view shows now.
            reportViewport(zoomView_->visibleRect(), QSizeF(zoomView_->viewport()->size()));
        }
    } else if (zoomView_ != nullptr) {
        zoomView_->hide();
        // The previous image and its reduced copies go with it.
        if (!zoomView_->inputs().assetID.isNull() || !zoomView_->inputs().image.isNull()) {
            zoomView_->setInputs(FullDefinitionZoomView::Inputs{});
        }
    }

    const bool status = shown_.display == ReviewPreviewLayout::Display::status;
    if (status) {
        setPlainText(statusLabel_, shown_.statusText);
    }
    statusColumn_->setVisible(status);
    // The zoom view paints its own background; repainting under it would only cost time.
    if (!zooming || before != shown_.display) {
        update();
    }
    emit displayChanged();
}

void ReviewPreviewViewContent::applyZoomRatio(double ratio) {
    ratio = std::clamp(ratio, 0.0, 1.0);
    const ChannelPreviewState state = ReviewPreviewScales::channelStateForRatio(ratio);
    if (reviewPreviewStore_.channelPreviewState() != state) {
        reviewPreviewStore_.setChannelPreviewState(state);
    }
    const ReviewPreviewScales::Inputs inputs = scaleInputs(settledLayout());
    double scale = 0;
    if (ratio == 0) {
        scale = ReviewPreviewScales::displayScale(0, inputs);
    } else {
        const double minimum = ReviewPreviewScales::minimumZoomScale(inputs);
        scale = minimum + ratio * (1.0 - minimum);
    }
    reviewPreviewStore_.setChannelZoomScale(scale);
}

void ReviewPreviewViewContent::applyGestureZoomScale(double scale) {
    const double minimum = ReviewPreviewScales::minimumZoomScale(scaleInputs(settledLayout()));
    // The ratio's change reaction applies it (at once: it is the user's) and loads what is missing.
    const QScopedValueRollback<bool> user(userZoom_, true);
    reviewPreviewStore_.setChannelZoomRatio(ReviewPreviewScales::ratioForGestureScale(scale, minimum));
}

void ReviewPreviewViewContent::applyWheelZoom(double delta) {
    if (const std::optional<double> ratio =
            ReviewPreviewScales::wheelZoomRatio(reviewPreviewStore_.channelZoomRatio(), delta)) {
        const QScopedValueRollback<bool> user(userZoom_, true);
        reviewPreviewStore_.setChannelZoomRatio(*ratio);
    }
}

void ReviewPreviewViewContent::reportViewport(const QRectF& visibleRect, const QSizeF& viewSize) {
    if (zoomView_ == nullptr || zoomView_->inputs().assetID != asset_.id) {
        return;
    }
    // The frames of an ease are no place the user stopped at: the ease reports when it ends.
    if (isZoomEasing()) {
        easeReportOwed_ = true;
        return;
    }
    // Normalised against the image size and scale the zoom view was built with.
    const FullDefinitionZoomView::Inputs& built = zoomView_->inputs();
    const ZoomGeometry geometry{built.imageSize, built.displayScale, viewSize};
    if (const std::optional<QRectF> normalized = geometry.normalizedVisibleRect(visibleRect)) {
        reviewPreviewStore_.storeFullDefinitionViewport(FullDefinitionViewport{asset_.id, *normalized});
    }
}

AssetContextMenuView* ReviewPreviewViewContent::openContextMenu(const QPoint& globalPosition) {
    auto* menu = new AssetContextMenuView(assetsStore_, aiAnalysisStore_, reviewStore_, reviewActions_, asset_, {},
                                          AssetContextMenuView::Form::asset, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
    emit contextMenuOpened(menu);
    return menu;
}

void ReviewPreviewViewContent::contextMenuEvent(QContextMenuEvent* event) {
    openContextMenu(event->globalPos());
    event->accept();
}

void ReviewPreviewViewContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    statusColumn_->setGeometry(rect());
    if (zoomView_ != nullptr) {
        zoomView_->setGeometry(rect());
    }
    applyLayout();
}

void ReviewPreviewViewContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundBrush());
    if (shown_.display != ReviewPreviewLayout::Display::previewOnly || !shown_.displayedImage) {
        return;
    }
    const QRectF target = previewImageRect();
    if (target.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, shown_.displayedImage->image);
}

} // namespace tavrin

#include "moc_ReviewPreviewViewContent.cpp"
