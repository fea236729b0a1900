#pragma once

#include "catalog/LibraryAsset.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace tavrin {

class AIAnalysisStore;
class AssetsStore;
class DisclosureGroup;
class EmptyStateView;
class InspectorStore;
class PreviewImageSource;
class ReviewPreviewStore;
class ReviewStore;
class SectionCard;
class WrappingTagCloud;
class ZoomNavigationView;

// Review's right-hand pane: a "Details" card with the selected photo's file facts ("Info"), its
// camera metadata and caption ("Metadata") and its user and AI tags ("Tags") with the tag field;
// below it, while the preview is shown, the zoom map. The photo shown is the one the review store
// has selected, even when the grid has scrolled it out of the loaded window; "Nothing selected"
// shows only when the window is empty.
//
// What the user typed in the tag field stays until another photo is selected, the window's
// photos change or the pane appears again; then the field shows the photo's stored tags. Tag
// edits go to the inspector store, zoom-map drags to the preview store.
class ReviewInspectorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 280;
    static constexpr int idealWidth = 340;
    static constexpr int maximumWidth = 380;

    using Row = QPair<QString, QString>;

    // The stores are the composition root's and outlive the pane; `imageSource` too.
    ReviewInspectorView(AIAnalysisStore& aiAnalysisStore, ReviewPreviewStore& reviewPreviewStore,
                        InspectorStore& inspectorStore, AssetsStore& assetsStore, ReviewStore& reviewStore,
                        PreviewImageSource& imageSource, QWidget* parent = nullptr);

    std::optional<LibraryAsset> shownAsset() const;

    // The "Info" and "Metadata" rows of an asset, label and value.
    static QList<Row> infoRows(const LibraryAsset& asset);
    static QList<Row> metadataRows(const LibraryAsset& asset);
    // Whether the indicator "Analyzing..." shows.
    bool isAnalyzing(const LibraryAsset& asset) const;

    QString userTagsText() const;
    QLineEdit* tagField() const { return tagField_; }
    QPushButton* addTagsButton() const { return addTagsButton_; }
    QWidget* analyzingIndicator() const { return analyzingIndicator_; }
    EmptyStateView* emptyState() const { return emptyState_; }
    SectionCard* detailsCard() const { return detailsCard_; }
    DisclosureGroup* infoGroup() const { return infoGroup_; }
    DisclosureGroup* metadataGroup() const { return metadataGroup_; }
    // The value labels of the rows, in row order.
    const QList<QLabel*>& infoValues() const { return infoValues_; }
    const QList<QLabel*>& metadataValues() const { return metadataValues_; }
    // Null without a caption.
    QLabel* captionLabel() const { return captionText_; }
    WrappingTagCloud* savedTagsCloud() const { return savedTagsCloud_; }
    QWidget* aiTagsSection() const { return aiTagsSection_; }
    WrappingTagCloud* aiTagsCloud() const { return aiTagsCloud_; }
    // Present only in the preview sub-mode with an asset shown.
    ZoomNavigationView* zoomMap() const { return zoomMap_; }
    // The column scrolls when its content is taller than the pane.
    QScrollArea* scrollArea() const { return scrollArea_; }

    QSize sizeHint() const override;

    // Saves the field's text as the asset's user tags (Return and "Add tags").
    void applyUserTags();
    // The tag field shows the asset's tags (comma and blank between them).
    void syncUserTagsText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshZoomMap(const std::optional<LibraryAsset>& asset);
    void onWindowChanged();
    QWidget* makeGroupContent(QVBoxLayout** column, int spacing);
    static QList<QLabel*> addRows(QVBoxLayout* column, const QList<Row>& rows);
    static void showRows(const QList<QLabel*>& values, const QList<Row>& rows);

    AIAnalysisStore& aiAnalysisStore_;
    ReviewPreviewStore& reviewPreviewStore_;
    InspectorStore& inspectorStore_;
    AssetsStore& assetsStore_;
    ReviewStore& reviewStore_;
    PreviewImageSource& imageSource_;

    QScrollArea* scrollArea_;
    QWidget* content_;
    QVBoxLayout* column_;
    EmptyStateView* emptyState_;
    SectionCard* detailsCard_;
    DisclosureGroup* infoGroup_;
    DisclosureGroup* metadataGroup_;
    DisclosureGroup* tagsGroup_;
    QList<QLabel*> infoValues_;
    QList<QLabel*> metadataValues_;
    QVBoxLayout* metadataColumn_;
    QWidget* captionBlock_ = nullptr;
    QLabel* captionText_ = nullptr;
    QLineEdit* tagField_;
    QPushButton* addTagsButton_;
    QWidget* analyzingIndicator_;
    QVBoxLayout* tagsColumn_;
    QWidget* savedTagsSection_ = nullptr;
    WrappingTagCloud* savedTagsCloud_ = nullptr;
    QWidget* aiTagsSection_ = nullptr;
    WrappingTagCloud* aiTagsCloud_ = nullptr;
    ZoomNavigationView* zoomMap_ = nullptr;
    std::optional<QUuid> lastSelectedID_;
    QList<QUuid> lastWindowIDs_;
};

} // namespace tavrin
