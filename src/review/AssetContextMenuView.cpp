#include "review/AssetContextMenuView.h"

#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "review/FileManagerReveal.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tavrin {

AssetContextMenuView::AssetContextMenuView(AssetsStore* assetsStore, AIAnalysisStore* aiAnalysisStore,
                                           AssetContextMenuActions actions, const LibraryAsset& asset,
                                           AIProfilesMenuHook aiProfilesMenuHook, Form form, QWidget* parent)
    : QMenu(parent), assetsStore_(assetsStore), aiAnalysisStore_(aiAnalysisStore), actions_(std::move(actions)),
      asset_(asset), form_(form) {
    const bool divided = form_ == Form::asset;
    if (form_ == Form::asset && aiProfilesMenuHook) {
        aiProfilesMenu_ = addMenu(QStringLiteral("Apply AI profile"));
        aiProfilesMenuHook(aiProfilesMenu_, aiProfileTargetAssetIDs());
        addSeparator();
    }
    regenerate_ = addAction(QStringLiteral("Regenerate preview"), this, [this] {
        if (actions_.requestPreviewRegeneration) {
            actions_.requestPreviewRegeneration(asset_);
        }
    });
    analyze_ = addAction(QStringLiteral("AI analysis"), this, &AssetContextMenuView::analyzeAsset);
    analyze_->setEnabled(!(aiAnalysisStore_ && aiAnalysisStore_->aiAnalysisInProgressAssetIDs().contains(asset_.id)));
    if (divided) {
        addSeparator();
    }
    pick_ = addAction(asset_.isPicked ? QStringLiteral("Unpick Photo") : QStringLiteral("Pick Photo"), this, [this] {
        if (assetsStore_) {
            assetsStore_->togglePicked(asset_);
        }
    });
    reject_ = addAction(asset_.isRejected ? QStringLiteral("Unreject Photo") : QStringLiteral("Reject Photo"), this,
                        [this] {
                            if (assetsStore_) {
                                assetsStore_->toggleRejected(asset_);
                            }
                        });
    if (divided) {
        addSeparator();
    }
    reveal_ = addAction(QStringLiteral("Reveal in File Manager"), this, &AssetContextMenuView::revealInFileManager);
    copyPath_ = addAction(QStringLiteral("Copy File Path"), this, &AssetContextMenuView::copyFilePath);
    if (divided) {
        addSeparator();
    }
    delete_ = addAction(QStringLiteral("Delete"), this, &AssetContextMenuView::requestDelete);
}

QList<QUuid> AssetContextMenuView::aiProfileTargetAssetIDs() const {
    const QList<QUuid> selected = actions_.selectedAssetIDs ? actions_.selectedAssetIDs() : QList<QUuid>{};
    return selected.contains(asset_.id) ? selected : QList<QUuid>{asset_.id};
}

QList<LibraryAsset> AssetContextMenuView::analysisList() const {
    if (form_ == Form::thumbnail) {
        return {asset_};
    }
    return assetsStore_ ? assetsStore_->visibleAssets() : QList<LibraryAsset>{};
}

void AssetContextMenuView::analyzeAsset() {
    if (actions_.selectAsset) {
        actions_.selectAsset(asset_.id, analysisList());
    }
    // The list is read again: selecting may not change it, but the analysis sees the current one.
    if (actions_.analyzeSelection) {
        actions_.analyzeSelection(analysisList());
    }
}

void AssetContextMenuView::revealInFileManager() {
    if (actions_.revealInFileManager) {
        actions_.revealInFileManager(asset_.filePath);
    } else {
        FileManagerReveal::reveal(asset_.filePath);
    }
}

void AssetContextMenuView::copyFilePath() {
    QClipboard* clipboard = actions_.clipboard != nullptr ? actions_.clipboard : QGuiApplication::clipboard();
    if (clipboard != nullptr) {
        clipboard->clear();
        clipboard->setText(asset_.filePath);
    }
    if (actions_.postStatus) {
        actions_.postStatus(QStringLiteral("Copied file path"));
    }
}

void AssetContextMenuView::requestDelete() {
    if (actions_.requestDeletion) {
        actions_.requestDeletion({asset_});
    }
}

} // namespace tavrin

#include "moc_AssetContextMenuView.cpp"
