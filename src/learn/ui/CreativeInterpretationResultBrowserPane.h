#pragma once

#include "widgets/FileManagerReveal.h"

#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QListView;
class QMenu;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;

namespace tavrin {

class CreativeInterpretationComparisonCard;
class CreativeInterpretationResultCard;
class EmptyStateView;
class KeyCommandCatcher;
class LearnListModel;
class LearnStore;

// The result browser: the saved results on the left, the selected one's numbers and images on
// the right; Up and Down move through the list, and each entry has a context menu.
class CreativeInterpretationResultBrowserPane : public QWidget {
    Q_OBJECT
public:
    CreativeInterpretationResultBrowserPane(LearnStore& store, std::function<std::optional<QUuid>()> selection,
                                            std::function<void(std::optional<QUuid>)> setSelection,
                                            QWidget* parent = nullptr);

    void setFileRevealer(FileRevealer revealer) { revealer_ = std::move(revealer); }
    // Rebuilds the list from the store (after the tab has synced the selection).
    void refreshList();
    // Shows the displayed result in the detail pane.
    void refreshDetail();
    // After the selection changed: shows it and takes the keyboard back.
    void selectionDidChange();
    // Up (−1) or Down (+1).
    void moveSelection(int step);
    // The context menu of a result's entry, with the actions bound.
    QMenu* makeContextMenu(const QUuid& resultID, QWidget* parent);

    QListView* list() const { return list_; }
    EmptyStateView* emptyState() const { return empty_; }
    bool showsBrowser() const;
    KeyCommandCatcher* keyCatcher() const { return catcher_; }
    CreativeInterpretationResultCard* resultCard() const { return resultCard_; }
    CreativeInterpretationComparisonCard* comparisonCard() const { return comparisonCard_; }
    std::optional<QUuid> shownResultID() const { return shownResultID_; }
    double previewHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void renewFocusToken();

    LearnStore& store_;
    std::function<std::optional<QUuid>()> selection_;
    std::function<void(std::optional<QUuid>)> setSelection_;
    FileRevealer revealer_;
    // Where interpreted previews may be read from: the Learn interpretation folder.
    QString interpretationRoot_;
    QStackedWidget* stack_;
    EmptyStateView* empty_;
    QSplitter* splitter_;
    QListView* list_;
    LearnListModel* model_;
    QScrollArea* detailArea_;
    QVBoxLayout* detailColumn_;
    CreativeInterpretationResultCard* resultCard_ = nullptr;
    CreativeInterpretationComparisonCard* comparisonCard_ = nullptr;
    std::optional<QUuid> shownResultID_;
    int shownRevision_ = -1;
    KeyCommandCatcher* catcher_;
};

} // namespace tavrin
