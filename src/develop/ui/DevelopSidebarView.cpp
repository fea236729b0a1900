#include "develop/ui/DevelopSidebarView.h"

#include "develop/DevelopStore.h"
#include "develop/ui/AIProfileChip.h"
#include "library/DevelopPreviewStore.h"
#include "review/ZoomNavigationView.h"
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

DevelopSidebarView::DevelopSidebarView(DevelopSidebarServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), store_(*services_.developStore), pages_(new QStackedWidget),
      empty_(new EmptyStateView(QStringLiteral("No asset selected"),
                                QStringLiteral("Choose a photo in Grid mode or open a folder to begin developing."),
                                QStringLiteral("slider.horizontal.3"))),
      assetPage_(new QWidget), zoomMap_(new ZoomNavigationView(*services_.images)),
      profilesCard_(new SectionCard(QStringLiteral("AI Profiles"))),
      noProfiles_(new QLabel(QStringLiteral("No AI profiles are available yet."))), cloud_(new WrappingTagCloud) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, SharedColors::windowBackground());
    setPalette(palette);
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
    pages_->addWidget(scroll);

    zoomMap_->setOnViewportDrag([this](const QRectF& rect) { updateZoomViewport(rect); });
    for (auto signal : {&DevelopStore::developZoomRatioChanged, &DevelopStore::viewportUpdateTokenChanged}) {
        connect(&store_, signal, this, &DevelopSidebarView::refreshZoomMap);
    }
    for (auto signal : {&DevelopStore::isApplyingAIProfileChanged, &DevelopStore::isLoadingDevelopAdjustmentsChanged}) {
        connect(&store_, signal, this, &DevelopSidebarView::refreshChipStates);
    }
    if (services_.developPreviewStore) {
        connect(services_.developPreviewStore, &DevelopPreviewStore::previewCacheRefreshTokenChanged, this,
                &DevelopSidebarView::refreshZoomMap);
    }
    profilesDidChange();
    selectionDidChange();
}

void DevelopSidebarView::selectionDidChange() {
    asset_ = services_.selectedAsset ? services_.selectedAsset() : std::nullopt;
    pages_->setCurrentIndex(asset_ ? 1 : 0);
    refreshZoomMap();
}

void DevelopSidebarView::profilesDidChange() {
    cloud_->clearChips();
    const QList<AIProfileMenuEntry> entries = services_.profiles ? services_.profiles() : QList<AIProfileMenuEntry>{};
    for (const AIProfileMenuEntry& entry : entries) {
        auto* chip = new AIProfileChip(entry.profile, entry.trainedResultCount);
        const LearnProfile profile = entry.profile;
        connect(chip, &QAbstractButton::clicked, this, [this, profile] { applyProfile(profile); });
        cloud_->addChip(chip);
    }
    noProfiles_->setVisible(entries.isEmpty());
    cloud_->setVisible(!entries.isEmpty());
    refreshChipStates();
}

void DevelopSidebarView::updateZoomViewport(const QRectF& normalizedRect) {
    if (asset_) {
        store_.storeDevelopViewport(FullDefinitionViewport{asset_->id, normalizedRect});
    }
}

bool DevelopSidebarView::isShowingEmptyState() const { return pages_->currentWidget() == empty_; }

QList<AIProfileChip*> DevelopSidebarView::chips() const {
    QList<AIProfileChip*> all;
    for (int i = 0; i < cloud_->chipCount(); ++i) {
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
    zoomMap_->setContent(services_.developPreviewStore ? services_.developPreviewStore->previewCacheRefreshToken()
                                                       : QUuid(),
                         *asset_, store_.developViewport(asset_->id), store_.developZoomRatio() > 0);
}

void DevelopSidebarView::refreshChipStates() {
    const bool available = !store_.isApplyingAIProfile() && !store_.isLoadingDevelopAdjustments();
    for (AIProfileChip* chip : chips()) {
        chip->setAvailable(available);
    }
}

void DevelopSidebarView::applyProfile(const LearnProfile& profile) {
    // The current photo only, whatever else the review selection holds.
    if (asset_) {
        store_.applyAIProfile(profile, {asset_->id});
    }
}

} // namespace tavrin

#include "moc_DevelopSidebarView.cpp"
