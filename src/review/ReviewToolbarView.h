#pragma once

#include "catalog/LibraryAsset.h"

#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tavrin {

class AIAnalysisStore;
class AssetsStore;
class MultiSelectSegmentedFilterControl;
class ReviewActions;
class ReviewPreviewStore;
class ReviewStore;
class SegmentedControl;
class ThumbnailAIAnalysisBadge;
class ThumbnailSizeToolbarView;
class ZoomToolbarView;

// The bar across the top of Review: the search field, the three flag filters and the sort order
// (left); the Grid/Preview switch with the thumbnail size slider or the zoom control (middle);
// the AI analysis indicator and the AI analysis, export and delete buttons (right). Every control
// edits a published store field or calls a store operation; the bar keeps no state of its own.
//
// The search intent goes to the assets store, which decides when the window reloads (typing after
// a short pause, Return, the flags and the sort order at once). Controls other than the search field take no keyboard focus, so the
// grid's and the preview's keys keep working after a click on them.
//
// The three groups share one row while they fit side by side, the search field shrinking first.
// A narrower bar (the review pane of a small window with both side panes shown) puts the search
// group on a row of its own above the other two, so no control is squeezed or covered.
class ReviewToolbarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int searchFieldMinimumWidth = 120;
    static constexpr int searchFieldMaximumWidth = 360;

    // The stores are the composition root's and outlive the bar.
    ReviewToolbarView(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore, ReviewPreviewStore& reviewPreviewStore,
                      ReviewStore& reviewStore, ReviewActions& reviewActions, QWidget* parent = nullptr);
    ~ReviewToolbarView() override;

    QLineEdit* searchField() const { return search_; }
    MultiSelectSegmentedFilterControl* flagFilter() const { return flags_; }
    QComboBox* sortMenu() const { return sort_; }
    // The "Sort" title and the menu beside it.
    QLabel* sortLabel() const { return sortLabel_; }
    QWidget* sortControl() const { return sortControl_; }
    SegmentedControl* modePicker() const { return mode_; }
    ThumbnailSizeToolbarView* thumbnailSizeControl() const { return size_; }
    ZoomToolbarView* zoomControl() const { return zoom_; }
    ThumbnailAIAnalysisBadge* analysisBadge() const { return badge_; }
    QPushButton* analysisButton() const { return analyze_; }
    QToolButton* exportButton() const { return export_; }
    QToolButton* deleteButton() const { return delete_; }
    // Whether the three groups share one row at the current width.
    bool isOneRow() const { return oneRow_; }
    // The narrowest width at which the three groups fit in one row.
    int oneRowMinimumWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The search group's width with the search field that wide.
    int searchGroupWidth(int searchFieldWidth) const;
    void arrangeRows();
    void refresh();
    void showSearch();
    void showMode();
    QList<LibraryAsset> visibleAssets() const;

    AssetsStore& assetsStore_;
    AIAnalysisStore& aiAnalysisStore_;
    ReviewPreviewStore& reviewPreviewStore_;
    ReviewStore& reviewStore_;
    ReviewActions& reviewActions_;
    QWidget* searchGroup_;
    QWidget* modeGroup_;
    QWidget* actionsGroup_;
    QHBoxLayout* firstRow_;
    QHBoxLayout* secondRow_;
    bool oneRow_ = true;
    QLineEdit* search_;
    MultiSelectSegmentedFilterControl* flags_;
    QComboBox* sort_;
    QWidget* sortControl_;
    QLabel* sortLabel_;
    SegmentedControl* mode_;
    ThumbnailSizeToolbarView* size_;
    ZoomToolbarView* zoom_;
    ThumbnailAIAnalysisBadge* badge_;
    QPushButton* analyze_;
    QToolButton* export_;
    QToolButton* delete_;
};

} // namespace tavrin
