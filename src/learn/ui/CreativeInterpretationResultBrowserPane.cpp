/*
 * Shows the saved interpretation results as a list beside a detail column, or an empty-state view
 * when there are none. The pane keeps no selection of its own: it reads the selection and writes
 * it through the two callbacks from its owner. A click or an Up/Down key therefore goes out
 * through setSelection_, and the owning tab answers by calling selectionDidChange. refreshList
 * rebuilds the model only when the store's results revision or the result count differs.
 * refreshDetail replaces the two detail cards only when the shown result changes.
 */
#include "learn/ui/CreativeInterpretationResultBrowserPane.h"

#include "learn/ui/CreativeInterpretationBrowserRow.h"
#include "learn/ui/CreativeInterpretationComparisonCard.h"
#include "learn/ui/CreativeInterpretationResultCard.h"
#include "learn/ui/LearnListModel.h"
#include "learn/ui/LearnViewFormatting.h"
#include "learn/ui/LearnWidgets.h"
#include "learn/workflow/LearnStore.h"
#include "widgets/EmptyStateView.h"
#include "widgets/KeyCommandCatcher.h"

#include <QListView>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavrin {

CreativeInterpretationResultBrowserPane::CreativeInterpretationResultBrowserPane(
    LearnStore& store, std::function<std::optional<QUuid>()> selection,
    std::function<void(std::optional<QUuid>)> setSelection, QWidget* parent)
    : QWidget(parent), store_(store), selection_(std::move(selection)), setSelection_(std::move(setSelection)),
      revealer_(&FileManagerReveal::revealFile), interpretationRoot_(LearnStore::defaultInterpretationDirectoryProvider(false)),
      stack_(new QStackedWidget), empty_(new EmptyStateView(QStringLiteral("No interpretation results yet"),
                                                            QStringLiteral("Run Interpretation to save pair results and browse them here."),
                                                            Icon::photoStack)),
      splitter_(new QSplitter(Qt::Horizontal)), list_(new QListView), model_(new LearnListModel(this)),
      detailArea_(nullptr), detailColumn_(nullptr) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(stack_);
    // The empty view is page 0 and the splitter is page 1. refreshList picks between them by
    // whether any results exist.
    stack_->addWidget(empty_);
    stack_->addWidget(splitter_);

    list_->setModel(model_);
    // The delegate gets the selection getter, while the view's own selection mode is switched off
    // on the next line, so the view itself keeps no selection.
    list_->setItemDelegate(new CreativeInterpretationBrowserRow(selection_, list_));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setMinimumWidth(190);
    list_->setMaximumWidth(250);
    list_->viewport()->setAutoFillBackground(false);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // A click only reports the row's id outward. The detail changes later, when the owner
        // calls selectionDidChange.
        setSelection_(index.data(LearnListModel::kRowRole).value<LearnListRow>().id);
    });
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = list_->indexAt(point);
        // A right-click on empty space below the rows opens no menu.
        if (!index.isValid()) {
            return;
        }
        QMenu* menu = makeContextMenu(index.data(LearnListModel::kRowRole).value<LearnListRow>().id, this);
        // popup returns at once instead of blocking, so the menu deletes itself on close rather
        // than being deleted here.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list_->viewport()->mapToGlobal(point));
    });
    splitter_->addWidget(list_);

    auto* detail = new QWidget;
    detailColumn_ = new QVBoxLayout(detail);
    detailColumn_->setContentsMargins(4, 0, 12, 0);
    detailColumn_->setSpacing(16);
    // The stretch stays last in the column, because refreshDetail inserts the two cards at
    // positions 0 and 1 above it.
    detailColumn_->addStretch(1);
    detailArea_ = learnview::scrollArea(detail);
    splitter_->addWidget(detailArea_);
    // Only the detail side grows when the splitter widens. The list stays between 190 and 250
    // pixels wide and cannot be collapsed.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({220, 800});
    splitter_->setCollapsible(0, false);

    KeyCommandCallbacks callbacks;
    callbacks.onUp = [this] { moveSelection(-1); };
    callbacks.onDown = [this] { moveSelection(+1); };
    catcher_ = new KeyCommandCatcher(callbacks, QUuid::createUuid(), this);
    // A zero-size geometry lets the catcher take Up and Down commands without taking any room.
    catcher_->setGeometry(0, 0, 0, 0);
    refreshList();
}

bool CreativeInterpretationResultBrowserPane::showsBrowser() const { return stack_->currentWidget() == splitter_; }

void CreativeInterpretationResultBrowserPane::refreshList() {
    const QList<LearnInterpretationResult>& results = store_.interpretationResults();
    // shownRevision_ starts at -1, so the first call rebuilds unless the store's revision is also
    // -1. The count check forces a rebuild even under an unchanged revision whenever the number of
    // results differs from the model's rows.
    if (shownRevision_ != store_.interpretationResultsRevision() || model_->rowCount() != results.size()) {
        shownRevision_ = store_.interpretationResultsRevision();
        QList<LearnListRow> rows;
        rows.reserve(results.size());
        for (const LearnInterpretationResult& result : results) {
            if (result.phase == LearnInterpretationPhase::failed) {
                // A pair that could not be read: its stored error in place of a size and a score.
                rows.append({result.id, result.editedFileName, result.rawFileName, result.adjustmentSummary,
                             result.comparisonScore, learnview::interpretationPhaseName(result.phase)});
                continue;
            }
            // A successful row shows the raw image size as text, for example 6000 and 4000 become
            // "6000 x 4000".
            rows.append({result.id, result.editedFileName, result.rawFileName,
                         QString::number(result.rawImageWidth) + QStringLiteral(" x ") + QString::number(result.rawImageHeight),
                         result.comparisonScore});
        }
        model_->setRows(std::move(rows));
    }
    // The cast gives both branches of the conditional one pointer type.
    stack_->setCurrentWidget(results.isEmpty() ? static_cast<QWidget*>(empty_) : splitter_);
    // The viewport is repainted even when nothing was rebuilt, since the delegate draws from a
    // selection that may have changed.
    list_->viewport()->update();
    refreshDetail();
}

void CreativeInterpretationResultBrowserPane::refreshDetail() {
    const std::optional<LearnInterpretationResult> result =
        learnview::displayedResult(store_.interpretationResults(), selection_());
    const std::optional<QUuid> id = result ? std::optional<QUuid>(result->id) : std::nullopt;
    // The refresh is skipped only when the same id is shown and the cards match it. With a result
    // both cards must exist; without one the result card must be null.
    if (id == shownResultID_ && (resultCard_ != nullptr) == result.has_value() &&
        (!result || comparisonCard_ != nullptr)) {
        return;
    }
    shownResultID_ = id;
    // Deleting a null pointer does nothing, and deleting a widget takes it out of the detail
    // column.
    delete resultCard_;
    delete comparisonCard_;
    resultCard_ = nullptr;
    comparisonCard_ = nullptr;
    // With no displayed result, the column is left holding only its stretch.
    if (!result) {
        return;
    }
    resultCard_ = new CreativeInterpretationResultCard(*result);
    comparisonCard_ = new CreativeInterpretationComparisonCard(*result, result->editedFilePath, previewHeight(),
                                                               interpretationRoot_);
    detailColumn_->insertWidget(0, resultCard_);
    detailColumn_->insertWidget(1, comparisonCard_);
    // The list scrolls only when the model finds the id; a negative row means it was not found.
    if (const int row = model_->indexOf(*id); row >= 0) {
        list_->scrollTo(model_->index(row), QAbstractItemView::EnsureVisible);
    }
}

double CreativeInterpretationResultBrowserPane::previewHeight() const {
    // Before the scroll area has been laid out its viewport height is 0, so the pane's own height
    // is used instead.
    return learnview::previewHeight(detailArea_->viewport()->height() > 0 ? detailArea_->viewport()->height() : height());
}

void CreativeInterpretationResultBrowserPane::moveSelection(int step) {
    const QList<LearnInterpretationResult>& results = store_.interpretationResults();
    // With no results there is nothing to move through, and the selection is left as it is.
    if (results.isEmpty()) {
        return;
    }
    setSelection_(learnview::movedSelection(results, selection_(), step));
}

QMenu* CreativeInterpretationResultBrowserPane::makeContextMenu(const QUuid& resultID, QWidget* parent) {
    auto* menu = new QMenu(parent);
    std::optional<LearnInterpretationResult> result;
    // The scan has no break, so with duplicate ids the last match wins. If no result matches, both
    // paths stay empty strings and the reveal actions pass those on.
    for (const LearnInterpretationResult& candidate : store_.interpretationResults()) {
        if (candidate.id == resultID) {
            result = candidate;
        }
    }
    const QString rawPath = result ? result->rawFilePath : QString();
    const QString editedPath = result ? result->editedFilePath : QString();
    // Each action uses the pane as its context object, so Qt does not run it after the pane has
    // been destroyed.
    menu->addAction(QStringLiteral("Re-Run Interpretation"), this, [this, resultID] { store_.rerunInterpretation(resultID); });
    menu->addAction(QStringLiteral("Reveal Raw in file manager"), this, [this, rawPath] {
        if (revealer_) {
            revealer_(rawPath);
        }
    });
    menu->addAction(QStringLiteral("Reveal Edited File in file manager"), this, [this, editedPath] {
        if (revealer_) {
            revealer_(editedPath);
        }
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete from Result"), this, [this, resultID] { store_.deleteInterpretationResult(resultID); });
    return menu;
}

void CreativeInterpretationResultBrowserPane::selectionDidChange() {
    list_->viewport()->update();
    refreshDetail();
    // Renewing the token after each selection change hands the keyboard back to the catcher, as
    // showEvent does when the pane appears.
    renewFocusToken();
}

void CreativeInterpretationResultBrowserPane::renewFocusToken() { catcher_->setFocusToken(QUuid::createUuid()); }

void CreativeInterpretationResultBrowserPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    renewFocusToken();
}

void CreativeInterpretationResultBrowserPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The comparison card only exists while a result is shown. Its preview height follows the
    // pane's new size.
    if (comparisonCard_) {
        comparisonCard_->setPreviewHeight(previewHeight());
    }
}

} // namespace tavrin

#include "moc_CreativeInterpretationResultBrowserPane.cpp"
