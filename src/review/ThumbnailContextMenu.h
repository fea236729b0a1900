#pragma once

#include "review/AssetContextMenuView.h"

namespace tavrin {

// The menu a secondary click on an asset thumbnail opens: the asset menu's seven items without
// dividers or submenu, "AI analysis" working within a list of this asset alone.
class ThumbnailContextMenu : public AssetContextMenuView {
    Q_OBJECT
public:
    ThumbnailContextMenu(AssetsStore* assetsStore, AIAnalysisStore* aiAnalysisStore, AssetContextMenuActions actions,
                         const LibraryAsset& asset, QWidget* parent = nullptr)
        : AssetContextMenuView(assetsStore, aiAnalysisStore, std::move(actions), asset, {}, Form::thumbnail, parent) {}
};

} // namespace tavrin
