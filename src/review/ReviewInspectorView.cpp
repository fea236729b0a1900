/*
 * Builds Review's inspector pane as a scrolling column that holds an empty state and a "Details"
 * card with three disclosure groups, and keeps it in step with the stores. The constructor
 * connects store signals to refresh(). refresh() reads the shown asset, which is the review
 * store's selected asset among the assets store's visible window. It then switches between the
 * empty state and the card, rewrites the fixed row values in place, and rebuilds the caption and
 * tag-chip sections from scratch. refreshZoomMap creates or deletes the zoom map according to the
 * review mode. The tag field is overwritten only by syncUserTagsText, which runs when the primary
 * selection or the window's asset IDs change, or on a non-spontaneous show.
 */
#include "review/ReviewInspectorView.h"

#include "core/DateTimeFormatting.h"
#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/InspectorStore.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "review/ByteCountText.h"
#include "review/ReviewPaneStyle.h"
#include "viewer/ZoomNavigationView.h"
#include "widgets/AIAnalysisTagChip.h"
#include "widgets/ButtonStyle.h"
#include "widgets/DisclosureGroup.h"
#include "widgets/EmptyStateView.h"
#include "widgets/PlainText.h"
#include "widgets/SectionCard.h"
#include "widgets/SharedColors.h"
#include "widgets/TagChip.h"
#include "widgets/TextStyle.h"
#include "widgets/WrappingLabel.h"
#include "widgets/WrappingTagCloud.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// Empty strings read as "Unknown". The camera row in metadataRows does not use this, so a missing
// make and model shows an empty value.
QString orUnknown(const QString& value) { return value.isEmpty() ? QStringLiteral("Unknown") : value; }

// A demi-bold caption heading in the secondary text colour, used above the Caption, Saved tags and
// AI analysis sections.
QLabel* makeHeading(const QString& text, QWidget* parent) {
    QLabel* heading = makePlainLabel(text, parent);
    heading->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    SharedColors::setForeground(heading, SharedColors::secondaryText());
    return heading;
}

// The window's IDs in order. onWindowChanged compares these lists, so a reload with the same
// assets in the same order counts as no change.
QList<QUuid> idsOf(const QList<LibraryAsset>& assets) {
    QList<QUuid> ids;
    ids.reserve(assets.size());
    for (const LibraryAsset& asset : assets) {
        ids.append(asset.id);
    }
    return ids;
}

} // namespace

// The whole widget tree is built once here; afterwards only the caption block, the two chip
// sections and the zoom map are created and deleted, by refresh and refreshZoomMap.
ReviewInspectorView::ReviewInspectorView(AIAnalysisStore& aiAnalysisStore, ReviewPreviewStore& reviewPreviewStore,
                                         InspectorStore& inspectorStore, AssetsStore& assetsStore,
                                         ReviewStore& reviewStore, PreviewImageSource& imageSource, QWidget* parent)
    : QWidget(parent), aiAnalysisStore_(aiAnalysisStore), reviewPreviewStore_(reviewPreviewStore),
      inspectorStore_(inspectorStore), assetsStore_(assetsStore), reviewStore_(reviewStore),
      imageSource_(imageSource) {
    ReviewPaneStyle::setUpPane(this, minimumWidth, maximumWidth);

    // The column scrolls: with the zoom map under the card the rows keep their full wrapped
    // height instead of being squeezed into the window's.
    scrollArea_ = ReviewPaneStyle::addScrollingColumn(this);
    // The content widget fills its background with the pane's palette, which setUpPane gave the
    // window background colour.
    content_ = new QWidget;
    content_->setAutoFillBackground(true);
    content_->setPalette(palette());

    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(12);

    emptyState_ = new EmptyStateView(QStringLiteral("Nothing selected"),
                                     QStringLiteral("Select an asset to inspect file details, metadata, and tags."),
                                     Icon::sidebarRight, content_);
    // Stretch 1 lets the empty state take the spare height; refresh moves this stretch to the
    // trailing stretch item while an asset is shown.
    column_->addWidget(emptyState_, 1);

    auto* details = new QWidget;
    auto* detailsColumn = new QVBoxLayout(details);
    detailsColumn->setContentsMargins(0, 0, 0, 0);
    detailsColumn->setSpacing(12);

    QVBoxLayout* infoColumn = nullptr;
    // The rows are built once from a default asset so that the value labels exist; refresh only
    // rewrites their text. infoValues_ keeps the labels in infoRows order, and showRows relies on
    // that order.
    infoGroup_ = new DisclosureGroup(QStringLiteral("Info"), makeGroupContent(&infoColumn, 10), true, details);
    infoValues_ = addRows(infoColumn, infoRows(LibraryAsset{}));
    metadataGroup_ = new DisclosureGroup(QStringLiteral("Metadata"), makeGroupContent(&metadataColumn_, 10), true, details);
    metadataValues_ = addRows(metadataColumn_, metadataRows(LibraryAsset{}));

    // The tag field and the "Add tags" row go first in tagsColumn_; refresh appends the chip
    // sections after them.
    tagsGroup_ = new DisclosureGroup(QStringLiteral("Tags"), makeGroupContent(&tagsColumn_, 12), true, details);
    for (DisclosureGroup* group : {infoGroup_, metadataGroup_, tagsGroup_}) {
        takeFocusByTabOnly(group->headerButton());
    }
    QWidget* tagsContent = tagsGroup_->content();
    tagField_ = new QLineEdit(tagsContent);
    tagField_->setPlaceholderText(QStringLiteral("User tags"));
    // Return and the button both call applyUserTags, which stores the field's text for whichever
    // asset is shown at that moment.
    connect(tagField_, &QLineEdit::returnPressed, this, &ReviewInspectorView::applyUserTags);
    tagsColumn_->addWidget(tagField_);
    auto* actions = new QHBoxLayout;
    addTagsButton_ = makePaneButton(QStringLiteral("Add tags"), ButtonStyle::borderedProminent, std::nullopt, tagsContent);
    connect(addTagsButton_, &QPushButton::clicked, this, &ReviewInspectorView::applyUserTags);
    actions->addWidget(addTagsButton_);
    actions->addStretch(1);
    analyzingIndicator_ = new QWidget(tagsContent);
    auto* analyzing = new QHBoxLayout(analyzingIndicator_);
    analyzing->setContentsMargins(0, 0, 0, 0);
    analyzing->setSpacing(8);
    auto* spinner = new QProgressBar(analyzingIndicator_);
    spinner->setRange(0, 0); // busy
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 6);
    QLabel* analyzingText = makePlainLabel(QStringLiteral("Analyzing..."), analyzingIndicator_);
    analyzingText->setFont(textFont(TextStyle::caption));
    SharedColors::setForeground(analyzingText, SharedColors::secondaryText());
    analyzing->addWidget(spinner);
    analyzing->addWidget(analyzingText);
    actions->addWidget(analyzingIndicator_);
    tagsColumn_->addLayout(actions);

    detailsColumn->addWidget(infoGroup_);
    detailsColumn->addWidget(ReviewPaneStyle::makeDivider(details));
    detailsColumn->addWidget(metadataGroup_);
    detailsColumn->addWidget(ReviewPaneStyle::makeDivider(details));
    detailsColumn->addWidget(tagsGroup_);
    detailsCard_ = new SectionCard(QStringLiteral("Details"), details, content_);
    column_->addWidget(detailsCard_);
    // The trailing stretch starts at 0. It must remain the column's last item, because refresh
    // sets its stretch by index count() - 1; the zoom map is inserted before it.
    column_->addStretch(0);
    scrollArea_->setWidget(content_);

    connect(&assetsStore_, &AssetsStore::visibleAssetsChanged, this, &ReviewInspectorView::onWindowChanged);
    // Both are seeded before the first refresh, so the first signals compare against the current
    // state rather than an empty one.
    lastWindowIDs_ = idsOf(assetsStore_.visibleAssets());
    lastSelectedID_ = reviewStore_.selectedAssetID();
    // Both selection signals refresh the pane, but the field is reset only when the primary
    // selected ID changes. Changes elsewhere in a multi-selection leave typed text alone.
    const auto selectionChanged = [this] {
        const std::optional<QUuid> primary = reviewStore_.selectedAssetID();
        refresh();
        if (primary != lastSelectedID_) {
            lastSelectedID_ = primary;
            syncUserTagsText();
        }
    };
    connect(&reviewStore_, &ReviewStore::selectedAssetIDsChanged, this, selectionChanged);
    connect(&reviewStore_, &ReviewStore::selectedAssetIDChanged, this, selectionChanged);
    connect(&reviewStore_, &ReviewStore::reviewModeChanged, this, &ReviewInspectorView::refresh);
    connect(&aiAnalysisStore_, &AIAnalysisStore::aiAnalysisInProgressAssetIDsChanged, this,
            &ReviewInspectorView::refresh);
    // Cache, zoom-ratio and viewport changes update only the zoom map, not the rows or tags.
    const auto refreshMap = [this] { refreshZoomMap(shownAsset()); };
    connect(&reviewPreviewStore_, &ReviewPreviewStore::previewCacheRefreshTokenChanged, this, refreshMap);
    connect(&reviewPreviewStore_, &ReviewPreviewStore::channelZoomRatioChanged, this, refreshMap);
    connect(&reviewPreviewStore_, &ReviewPreviewStore::viewportUpdateTokenChanged, this, refreshMap);
    refresh();
}

// The width is the ideal 340; the height comes from the layout.
QSize ReviewInspectorView::sizeHint() const { return QSize(idealWidth, QWidget::sizeHint().height()); }

// This is read fresh on every call, so applyUserTags and the zoom map act on whatever asset is
// selected at that moment, not on a cached copy.
std::optional<LibraryAsset> ReviewInspectorView::shownAsset() const {
    return reviewStore_.selectedAsset(assetsStore_.visibleAssets());
}

// Static so that the constructor can build labels from a default asset. The count and order of
// rows must match those addRows created, because showRows pairs them by index.
QList<ReviewInspectorView::Row> ReviewInspectorView::infoRows(const LibraryAsset& asset) {
    return {
        {QStringLiteral("File name"), asset.fileName},
        {QStringLiteral("Format"), asset.fileFormat},
        {QStringLiteral("File size"), byteCountFileText(asset.fileSize)},
        {QStringLiteral("Dimensions"), asset.dimensionsText()},
        {QStringLiteral("Captured"),
         asset.capturedAt ? sharedDateTimeFormatter().string(*asset.capturedAt) : QStringLiteral("Unknown")},
    };
}

// Make and model are joined with a blank and empty parts are skipped. A make with no model gives
// just the make; if both are empty, the value is empty rather than "Unknown".
QList<ReviewInspectorView::Row> ReviewInspectorView::metadataRows(const LibraryAsset& asset) {
    QStringList camera;
    for (const QString& name : {asset.cameraMake, asset.cameraModel}) {
        if (!name.isEmpty()) {
            camera.append(name);
        }
    }
    return {
        {QStringLiteral("Camera"), camera.join(QLatin1Char(' '))},
        {QStringLiteral("Lens"), orUnknown(asset.lens)},
        {QStringLiteral("ISO"), orUnknown(asset.iso)},
        {QStringLiteral("Aperture"), orUnknown(asset.aperture)},
        {QStringLiteral("Shutter"), orUnknown(asset.shutterSpeed)},
        {QStringLiteral("Focal length"), orUnknown(asset.focalLength)},
        {QStringLiteral("GPS"), asset.gpsText()},
    };
}

// True if either the AI store lists the asset as in progress or the asset's own state says so.
bool ReviewInspectorView::isAnalyzing(const LibraryAsset& asset) const {
    return aiAnalysisStore_.aiAnalysisInProgressAssetIDs().contains(asset.id) ||
           asset.aiAnalysisState == AIAnalysisState::inProgress;
}

QString ReviewInspectorView::userTagsText() const { return tagField_->text(); }

// Without a shown asset the typed text is ignored. The field is neither cleared nor resynced
// afterwards.
void ReviewInspectorView::applyUserTags() {
    const std::optional<LibraryAsset> asset = shownAsset();
    if (asset) {
        inspectorStore_.setUserTags(tagField_->text(), *asset, [] {});
    }
}

// Overwrites whatever was typed. With no asset the field is emptied; tags ["a", "b"] show as "a,
// b".
void ReviewInspectorView::syncUserTagsText() {
    const std::optional<LibraryAsset> asset = shownAsset();
    tagField_->setText(asset ? asset->userTags.join(QStringLiteral(", ")) : QString());
}

// Only shows the application initiates reset the field. Spontaneous ones, sent by the window
// system (for example when the window is restored), keep typed text.
void ReviewInspectorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        syncUserTagsText();
    }
}

// refresh runs first, so the rows follow the new window even when the ID list is unchanged.
void ReviewInspectorView::onWindowChanged() {
    refresh();
    // A reload that keeps the same assets in the same order leaves typed text alone.
    const QList<QUuid> ids = idsOf(assetsStore_.visibleAssets());
    if (ids != lastWindowIDs_) {
        lastWindowIDs_ = ids;
        syncUserTagsText();
    }
}

// Runs on most store signals and may repeat freely, because each section it builds replaces the
// previous one.
void ReviewInspectorView::refresh() {
    const std::optional<LibraryAsset> asset = shownAsset();
    emptyState_->setVisible(!asset);
    detailsCard_->setVisible(asset.has_value());
    // Without an asset the empty state takes the spare height; with one the trailing stretch takes
    // it, keeping the card and the map at the top.
    column_->setStretchFactor(emptyState_, asset ? 0 : 1);
    column_->setStretch(column_->count() - 1, asset ? 1 : 0);
    // Called before the early return, so the map is also removed when the window empties.
    refreshZoomMap(asset);
    if (!asset) {
        return;
    }
    showRows(infoValues_, infoRows(*asset));
    showRows(metadataValues_, metadataRows(*asset));

    // The old block is deleted on a later event-loop turn. Clearing the pointers now makes
    // captionLabel() report null while no caption shows.
    if (captionBlock_ != nullptr) {
        captionBlock_->deleteLater();
        captionBlock_ = nullptr;
        captionText_ = nullptr;
    }
    // An empty caption leaves no block at all, rather than a heading over blank text.
    if (!asset->captionText.isEmpty()) {
        captionBlock_ = new QWidget(metadataGroup_->content());
        auto* caption = new QVBoxLayout(captionBlock_);
        caption->setContentsMargins(0, 0, 0, 0);
        caption->setSpacing(6);
        caption->addWidget(makeHeading(QStringLiteral("Caption"), captionBlock_));
        captionText_ = makePlainLabel(asset->captionText, captionBlock_);
        captionText_->setFont(textFont(TextStyle::callout));
        captionText_->setWordWrap(true);
        caption->addWidget(captionText_);
        // Appended after the rows, so the caption sits at the bottom of the Metadata group.
        metadataColumn_->addWidget(captionBlock_);
        // A child created under an already visible parent stays hidden until shown explicitly.
        captionBlock_->show();
    }

    analyzingIndicator_->setVisible(isAnalyzing(*asset));

    // The chip sections are rebuilt; a chip's own remove button may have started this.
    for (QWidget* section : {savedTagsSection_, aiTagsSection_}) {
        if (section != nullptr) {
            // Hidden at once so the old and new sections never show together while deletion waits
            // for the event loop.
            section->hide();
            section->deleteLater();
        }
    }
    savedTagsSection_ = nullptr;
    savedTagsCloud_ = nullptr;
    aiTagsSection_ = nullptr;
    aiTagsCloud_ = nullptr;
    // Builds one heading-plus-cloud section at the end of tagsColumn_, below the field and button
    // row, and writes the new cloud into the member passed in.
    const auto makeSection = [this](const QString& heading, WrappingTagCloud** cloud) {
        auto* section = new QWidget(tagsGroup_->content());
        auto* layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(makeHeading(heading, section));
        *cloud = new WrappingTagCloud(section);
        layout->addWidget(*cloud);
        tagsColumn_->addWidget(section);
        section->show();
        return section;
    };
    InspectorStore* store = &inspectorStore_;
    // The chip callbacks capture the store pointer and a copy of this asset, so a click removes
    // the tag from the asset the chips were built for, even if the selection has moved since.
    const LibraryAsset shown = *asset;
    if (!asset->userTags.isEmpty()) {
        savedTagsSection_ = makeSection(QStringLiteral("Saved tags"), &savedTagsCloud_);
        for (const QString& tag : asset->userTags) {
            // Only the saved-tag chips capture this, to edit the tag field.
            savedTagsCloud_->addChip(new TagChip(tag, true, true, [this, store, tag, shown] {
                // The field loses the tag too, or the next "Add tags" would store it again.
                tagField_->setText(InspectorStore::userTagsTextRemoving(tagField_->text(), tag));
                store->removeUserTag(tag, shown, [] {});
            }));
        }
    }
    if (!asset->aiAnalysisTags.isEmpty()) {
        aiTagsSection_ = makeSection(QStringLiteral("AI analysis"), &aiTagsCloud_);
        for (const AIAnalysisTag& tag : asset->aiAnalysisTags) {
            aiTagsCloud_->addChip(
                new AIAnalysisTagChip(tag, [store, tag, shown] { store->removeAIAnalysisTag(tag, shown, [] {}); }));
        }
    }
}

// The map exists only while an asset is shown in the preview review mode. Any other state deletes
// it instead of hiding it.
void ReviewInspectorView::refreshZoomMap(const std::optional<LibraryAsset>& asset) {
    const bool shows = asset.has_value() && reviewStore_.reviewMode() == ReviewMode::preview;
    if (!shows) {
        // Leaving the preview drops the map with its loaded thumbnail.
        if (zoomMap_ != nullptr) {
            zoomMap_->hide();
            zoomMap_->deleteLater();
            zoomMap_ = nullptr;
        }
        return;
    }
    // Created lazily and inserted directly after the details card, ahead of the trailing stretch.
    if (zoomMap_ == nullptr) {
        zoomMap_ = new ZoomNavigationView(imageSource_, content_);
        column_->insertWidget(column_->indexOf(detailsCard_) + 1, zoomMap_);
        zoomMap_->show();
    }
    // The drag callback is replaced on every refresh and captures the ID by value, so a drag
    // stores a viewport for the asset shown at the last refresh.
    const QUuid assetID = asset->id;
    zoomMap_->setOnViewportDrag([this, assetID](const QRectF& rect) {
        reviewPreviewStore_.storeFullDefinitionViewport(FullDefinitionViewport{assetID, rect});
    });
    // Only the ratio's sign reaches the map: any channel zoom ratio above 0 passes true.
    zoomMap_->setContent(reviewPreviewStore_.previewCacheRefreshToken(), *asset,
                         reviewPreviewStore_.fullDefinitionViewport(assetID), reviewPreviewStore_.channelZoomRatio() > 0);
}

// Returns an unparented widget for DisclosureGroup to take. The column layout goes out through the
// pointer so that callers can add rows and sections to it.
QWidget* ReviewInspectorView::makeGroupContent(QVBoxLayout** column, int spacing) {
    auto* content = new QWidget;
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(0, 8, 0, 0);
    (*column)->setSpacing(spacing);
    return content;
}

// Each row is a label on the left, a stretch, and a right-aligned wrapping value at stretch 1.
// Only the values are returned, in row order, since the labels never change.
QList<QLabel*> ReviewInspectorView::addRows(QVBoxLayout* column, const QList<Row>& rows) {
    QList<QLabel*> values;
    // The labels are parented to the column's widget directly, because the row's layout is not yet
    // attached to anything.
    QWidget* parent = column->parentWidget();
    for (const Row& row : rows) {
        auto* line = new QHBoxLayout;
        QLabel* label = makePlainLabel(row.first, parent);
        label->setFont(textFont(TextStyle::callout));
        SharedColors::setForeground(label, SharedColors::secondaryText());
        // A long file name or lens breaks inside the word rather than widening the pane.
        QLabel* value = new WrappingLabel(row.second, parent);
        value->setFont(textFont(TextStyle::callout));
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        line->addWidget(label, 0, Qt::AlignTop);
        line->addStretch(1);
        line->addWidget(value, 1);
        column->addLayout(line);
        values.append(value);
    }
    return values;
}

// Pairs labels and rows by index and stops at the shorter list, so if the counts differ, the extra
// labels keep their old text.
void ReviewInspectorView::showRows(const QList<QLabel*>& values, const QList<Row>& rows) {
    for (qsizetype i = 0; i < values.size() && i < rows.size(); ++i) {
        values[i]->setText(rows[i].second);
    }
}

} // namespace tavrin

#include "moc_ReviewInspectorView.cpp"
