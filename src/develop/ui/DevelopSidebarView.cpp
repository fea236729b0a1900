/*
 * Builds the Develop sidebar as a two-page stack: an empty state, and a scrolling column with a
 * zoom navigation map and a card of AI profile chips. The shown asset is the review store's
 * selected asset among the visible assets, read again on every selection or visible-assets change.
 * The zoom map is redrawn from the develop store's viewport and zoom ratio and from the preview
 * cache token, and dragging its viewport writes the region back to the store. Chips are rebuilt
 * from the learn store on every profile or result change, and all of them are made unavailable
 * while the store applies a profile or loads adjustments.
 */
#include "develop/ui/DevelopSidebarView.h"

#include "develop/DevelopStore.h"
#include "develop/ui/AIProfileChip.h"
#include "learn/workflow/LearnStore.h"
#include "library/AssetsStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ReviewStore.h"
#include "viewer/ZoomNavigationView.h"
#include "widgets/EmptyStateView.h"
#include "widgets/SectionCard.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"
#include "widgets/WrappingTagCloud.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavrin {

DevelopSidebarView::DevelopSidebarView(DevelopStore& developStore, DevelopPreviewStore& developPreviewStore,
                                       ReviewStore& reviewStore, AssetsStore& assetsStore, LearnStore& learnStore,
                                       PreviewImageSource& images, QWidget* parent)
    : QWidget(parent), store_(developStore), developPreviewStore_(developPreviewStore), reviewStore_(reviewStore),
      assetsStore_(assetsStore), learnStore_(learnStore), pages_(new QStackedWidget),
      empty_(new EmptyStateView(QStringLiteral("No asset selected"),
                                QStringLiteral("Choose a photo in Grid mode or open a folder to begin developing."),
                                Icon::sliders)),
      assetPage_(new QWidget), zoomMap_(new ZoomNavigationView(images)),
      profilesCard_(new SectionCard(QStringLiteral("AI Profiles"))),
      noProfiles_(new QLabel(QStringLiteral("No AI profiles are available yet."))), cloud_(new WrappingTagCloud) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, SharedColors::windowBackground());
    setPalette(palette);
    // Without auto-fill, the palette's window colour would not be painted behind the sidebar.
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    pages_->addWidget(empty_);

    auto* column = new QVBoxLayout(assetPage_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(zoomMap_);
    noProfiles_->setTextFormat(Qt::PlainText);
    noProfiles_->setWordWrap(true);
    noProfiles_->setFont(textFont(TextStyle::caption));
    SharedColors::setForeground(noProfiles_, SharedColors::secondaryText());
    profilesCard_->contentLayout()->addWidget(noProfiles_);
    profilesCard_->contentLayout()->addWidget(cloud_);
    column->addWidget(profilesCard_);
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(assetPage_);
    // The scroll area is page 1; selectionDidChange switches to it when an asset is selected.
    pages_->addWidget(scroll);

    zoomMap_->setOnViewportDrag([this](const QRectF& rect) { updateZoomViewport(rect); });
    // Both signals share a signature, so one loop over their member pointers connects each of them
    // to the same slot.
    for (auto signal : {&DevelopStore::developZoomRatioChanged, &DevelopStore::viewportUpdateTokenChanged}) {
        connect(&store_, signal, this, &DevelopSidebarView::refreshZoomMap);
    }
    for (auto signal : {&DevelopStore::isApplyingAIProfileChanged, &DevelopStore::isLoadingDevelopAdjustmentsChanged}) {
        connect(&store_, signal, this, &DevelopSidebarView::refreshChipStates);
    }
    connect(&developPreviewStore_, &DevelopPreviewStore::previewCacheRefreshTokenChanged, this,
            &DevelopSidebarView::refreshZoomMap);
    connect(&reviewStore_, &ReviewStore::selectedAssetIDChanged, this, &DevelopSidebarView::selectionDidChange);
    connect(&reviewStore_, &ReviewStore::selectedAssetIDsChanged, this, &DevelopSidebarView::selectionDidChange);
    connect(&assetsStore_, &AssetsStore::visibleAssetsChanged, this, &DevelopSidebarView::selectionDidChange);
    connect(&learnStore_, &LearnStore::profilesChanged, this, &DevelopSidebarView::profilesDidChange);
    connect(&learnStore_, &LearnStore::interpretationResultsChanged, this, &DevelopSidebarView::profilesDidChange);
    profilesDidChange();
    selectionDidChange();
}

void DevelopSidebarView::selectionDidChange() {
    asset_ = reviewStore_.selectedAsset(assetsStore_.visibleAssets());
    pages_->setCurrentIndex(asset_ ? 1 : 0);
    // Without an asset, refreshZoomMap returns early, so the hidden map keeps its last content.
    refreshZoomMap();
}

void DevelopSidebarView::profilesDidChange() {
    // Every chip is thrown away and rebuilt instead of being matched against the old ones.
    cloud_->clearChips();
    const QList<AIProfileMenuEntry> entries = AIProfilesMenu::entries(learnStore_);
    for (const AIProfileMenuEntry& entry : entries) {
        auto* chip = new AIProfileChip(entry.profile, entry.trainedResultCount);
        // The profile is copied so that the click lambda does not depend on entries, which ends
        // with this function.
        const LearnProfile profile = entry.profile;
        connect(chip, &QAbstractButton::clicked, this, [this, profile] { applyProfile(profile); });
        cloud_->addChip(chip);
    }
    // Exactly one of the label and the cloud is visible.
    noProfiles_->setVisible(entries.isEmpty());
    cloud_->setVisible(!entries.isEmpty());
    // New chips take the current availability straight away.
    refreshChipStates();
}

void DevelopSidebarView::updateZoomViewport(const QRectF& normalizedRect) {
    if (asset_) {
        // The region is stored with the asset's id, so it belongs to this asset only. Without an
        // asset, a drag changes nothing.
        store_.storeDevelopViewport(FullDefinitionViewport{asset_->id, normalizedRect});
    }
}

bool DevelopSidebarView::isShowingEmptyState() const { return pages_->currentWidget() == empty_; }

QList<AIProfileChip*> DevelopSidebarView::chips() const {
    QList<AIProfileChip*> all;
    for (int i = 0; i < cloud_->chipCount(); ++i) {
        // Any widget in the cloud that is not an AIProfileChip is skipped.
        if (auto* chip = qobject_cast<AIProfileChip*>(cloud_->chipAt(i))) {
            all.append(chip);
        }
    }
    return all;
}

void DevelopSidebarView::refreshZoomMap() {
    if (!asset_) {
        return;
    }
    zoomMap_->setContent(developPreviewStore_.previewCacheRefreshToken(), *asset_, store_.developViewport(asset_->id),
                         store_.developZoomRatio() > 0);
}

void DevelopSidebarView::refreshChipStates() {
    // Both store flags must be false for the chips to be available; either one makes every chip
    // unavailable.
    const bool available = !store_.isApplyingAIProfile() && !store_.isLoadingDevelopAdjustments();
    for (AIProfileChip* chip : chips()) {
        chip->setAvailable(available);
    }
}

void DevelopSidebarView::applyProfile(const LearnProfile& profile) {
    // The current photo only, whatever else the review selection holds.
    if (asset_) {
        // The id list always has exactly one element.
        store_.applyAIProfile(profile, {asset_->id});
    }
}

} // namespace tavrin

#include "moc_DevelopSidebarView.cpp"
