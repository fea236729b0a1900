/*
 * Assembles the adjustments column: a header with a reset-all button, then a card stack holding
 * the untitled white balance card, the geometry card and four titled, foldable adjustment cards.
 * refresh ties the controls to the store: it enables reset-all only with an asset, disables the
 * whole card stack while adjustments load or a profile is applied, and hands the crop's pixel
 * aspect ratio to the geometry card. It runs on five store signals and after setAsset, so the
 * ratio follows both crop changes and the selected picture.
 */
#include "develop/ui/DevelopAdjustmentsPanelView.h"

#include "develop/DevelopStore.h"
#include "develop/ui/DevelopAdjustmentSectionView.h"
#include "develop/ui/DevelopGeometrySectionView.h"
#include "widgets/Icons.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tavrin {

using Field = DevelopAdjustmentField;

double DevelopAdjustmentsPanelView::currentCropAspectRatio(const std::optional<LibraryAsset>& asset,
                                                           const DevelopCropRect& crop) {
    // A missing asset, or one without a pixel size, has no usable ratio; 1 treats it as square.
    if (!asset || asset->width < 1 || asset->height < 1) {
        return 1;
    }
    const DevelopCropRect r = crop.clamped();
    // The crop's sides are fractions of the image, so they are scaled by the pixel size first: a
    // 0.5 × 0.5 crop of a 4000 × 3000 image gives (0.5 × 4000) / (0.5 × 3000) ≈ 1.333. The floor
    // of 0.0001 keeps a zero-width crop from giving a ratio of 0.
    return std::max((r.width * asset->width) / (r.height * asset->height), 0.0001);
}

DevelopAdjustmentsPanelView::DevelopAdjustmentsPanelView(DevelopStore& store, QWidget* parent)
    : QWidget(parent), store_(store), resetAll_(new QToolButton), cards_(new QWidget),
      geometry_(new DevelopGeometrySectionView(store)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Develop"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    Icons::applyTo(resetAll_, Icon::revert, QStringLiteral("Reset"));
    resetAll_->setToolTip(QStringLiteral("Reset all adjustments"));
    resetAll_->setAutoRaise(true);
    resetAll_->setFixedSize(16, 16);
    resetAll_->setIconSize(QSize(9, 9));
    resetAll_->setFocusPolicy(Qt::NoFocus);
    connect(resetAll_, &QToolButton::clicked, this, [this] { store_.resetAdjustments(); });
    header->addWidget(resetAll_);
    column->addLayout(header);

    auto* stack = new QVBoxLayout(cards_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    // The order of sections_ is what section(int) exposes; an empty title with no fold state makes
    // this white balance card always open.
    sections_.append(new DevelopAdjustmentSectionView(store_, QString(), std::nullopt,
                                                      {Field::temperatureOffsetK, Field::tint}));
    // Tone starts open; the other titled cards start folded.
    sections_.append(new DevelopAdjustmentSectionView(
        store_, QStringLiteral("Tone"), true,
        {Field::exposureEV, Field::contrast, Field::highlights, Field::shadows, Field::whites, Field::blacks}));
    sections_.append(new DevelopAdjustmentSectionView(store_, QStringLiteral("Presence"), false,
                                                      {Field::saturation, Field::texture, Field::clarity}));
    sections_.append(new DevelopAdjustmentSectionView(
        store_, QStringLiteral("Sharpening"), false,
        {Field::sharpening, Field::sharpenRadius, Field::sharpenDetail, Field::sharpenMask}));
    sections_.append(new DevelopAdjustmentSectionView(store_, QStringLiteral("Noise Reduction"), false,
                                                      {Field::luminanceNoiseReduction, Field::colorNoiseReduction}));
    // The geometry card sits between white balance and tone, so layout order differs from
    // sections_ order: only section 0 is added before it and the loop starts at 1.
    stack->addWidget(sections_[0]);
    stack->addWidget(geometry_);
    for (int i = 1; i < sections_.size(); ++i) {
        stack->addWidget(sections_[i]);
    }
    column->addWidget(cards_);
    column->addStretch(1);

    // These signals cover everything refresh reads from the store: the loading and profile flags,
    // the adjustments and the crop draft used for the ratio.
    for (auto signal : {&DevelopStore::isLoadingDevelopAdjustmentsChanged, &DevelopStore::isApplyingAIProfileChanged,
                        &DevelopStore::developAdjustmentsChanged, &DevelopStore::developCropDraftRectChanged,
                        &DevelopStore::isEditingDevelopCropChanged}) {
        connect(&store_, signal, this, &DevelopAdjustmentsPanelView::refresh);
    }
    // Run once here so the controls start in the right state before any signal arrives.
    refresh();
}

void DevelopAdjustmentsPanelView::setAsset(const std::optional<LibraryAsset>& asset) {
    asset_ = asset;
    // The geometry card only needs the id; an empty selection disables its crop button.
    geometry_->setSelectedAssetID(asset ? std::optional<QUuid>(asset->id) : std::nullopt);
    refresh();
}

void DevelopAdjustmentsPanelView::refresh() {
    resetAll_->setEnabled(asset_.has_value());
    // Disabling the container disables every control in all six cards at once, while reset-all in
    // the header depends only on the asset.
    cards_->setEnabled(!store_.isLoadingDevelopAdjustments() && !store_.isApplyingAIProfile());
    // Recomputed on each refresh, including crop draft changes, so the ratio handed to the
    // geometry card's crop and lock buttons follows the crop as it is edited.
    geometry_->setCurrentCropAspectRatio(currentCropAspectRatio(asset_, store_.activeCropRect()));
}

} // namespace tavrin

#include "moc_DevelopAdjustmentsPanelView.cpp"
