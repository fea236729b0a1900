/*
 * Builds the context menu of one asset and routes each action to a store or to ReviewActions. The
 * asset is copied into asset_ when the menu is made, so the pick and reject titles and the
 * analysis action's enabled state show the state at opening. The form decides whether separators
 * and the AI-profile submenu appear and which list an analysis runs within. The revealer starts as
 * the desktop's file manager and the clipboard as the application's, and both can be replaced.
 */
#include "review/AssetContextMenuView.h"

#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewStore.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tavrin {

AssetContextMenuView::AssetContextMenuView(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore,
                                           ReviewStore& reviewStore, ReviewActions& reviewActions,
                                           const LibraryAsset& asset, AIProfilesMenuHook aiProfilesMenuHook, Form form,
                                           QWidget* parent)
    : QMenu(parent), assetsStore_(assetsStore), aiAnalysisStore_(aiAnalysisStore), reviewStore_(reviewStore),
      reviewActions_(reviewActions), asset_(asset), form_(form), revealer_(&FileManagerReveal::showFile) {
    const bool divided = form_ == Form::asset;
    // The hook runs once, here, with the targets worked out now; a selection change while the menu
    // is open does not reach it.
    if (form_ == Form::asset && aiProfilesMenuHook) {
        aiProfilesMenu_ = addMenu(QStringLiteral("Apply AI profile"));
        aiProfilesMenuHook(aiProfilesMenu_, aiProfileTargetAssetIDs());
        addSeparator();
    }
    regenerate_ = addAction(QStringLiteral("Regenerate preview"), this,
                            [this] { reviewActions_.requestPreviewRegeneration(asset_); });
    analyze_ = addAction(QStringLiteral("AI analysis"), this, &AssetContextMenuView::analyzeAsset);
    // Checked once at construction: disabled while this asset's analysis is already running.
    analyze_->setEnabled(!aiAnalysisStore_.aiAnalysisInProgressAssetIDs().contains(asset_.id));
    if (divided) {
        addSeparator();
    }
    pick_ = addAction(asset_.isPicked ? QStringLiteral("Unpick Photo") : QStringLiteral("Pick Photo"), this,
                      [this] { assetsStore_.togglePicked(asset_); });
    reject_ = addAction(asset_.isRejected ? QStringLiteral("Unreject Photo") : QStringLiteral("Reject Photo"), this,
                        [this] { assetsStore_.toggleRejected(asset_); });
    if (divided) {
        addSeparator();
    }
    reveal_ = addAction(QStringLiteral("Reveal in file manager"), this, &AssetContextMenuView::revealInFileManager);
    copyPath_ = addAction(QStringLiteral("Copy File Path"), this, &AssetContextMenuView::copyFilePath);
    if (divided) {
        addSeparator();
    }
    delete_ = addAction(QStringLiteral("Delete"), this, &AssetContextMenuView::requestDelete);
}

QList<QUuid> AssetContextMenuView::aiProfileTargetAssetIDs() const {
    // Example: with A and B selected, the menu of B targets [A, B] (in the set's order); the menu
    // of C targets [C] alone.
    const QList<QUuid> selected = reviewStore_.selectedAssetIDs().values();
    return selected.contains(asset_.id) ? selected : QList<QUuid>{asset_.id};
}

QList<LibraryAsset> AssetContextMenuView::analysisList() const {
    if (form_ == Form::thumbnail) {
        return {asset_};
    }
    return assetsStore_.visibleAssets();
}

void AssetContextMenuView::analyzeAsset() {
    // Selects with a jump intent within the same list the analysis then uses.
    reviewStore_.selectAsset(asset_.id, PreviewSelectionIntent::jump, analysisList());
    // The list is read again: selecting may not change it, but the analysis sees the current one.
    reviewActions_.analyzeSelection(analysisList());
}

void AssetContextMenuView::revealInFileManager() {
    // Without a file manager (or a folder opener) on the desktop the click would do nothing at all.
    if (revealer_ && !revealer_(asset_.filePath)) {
        reviewActions_.post(QStringLiteral("No file manager could show %1").arg(asset_.fileName));
    }
}

void AssetContextMenuView::copyFilePath() {
    // Falls back to the application's clipboard when none was set; the status message is posted
    // even when there is no clipboard.
    QClipboard* clipboard = clipboard_ != nullptr ? clipboard_ : QGuiApplication::clipboard();
    if (clipboard != nullptr) {
        clipboard->clear();
        clipboard->setText(asset_.filePath);
    }
    reviewActions_.post(QStringLiteral("Copied file path"));
}

// Deletion takes a list, here holding just this asset.
void AssetContextMenuView::requestDelete() { reviewActions_.requestDeletion({asset_}); }

} // namespace tavrin

#include "moc_AssetContextMenuView.cpp"
