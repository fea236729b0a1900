#pragma once

#include "library/LibraryServices.h"
#include "review/AssetContextMenuView.h"
#include "review/ReviewSelectionBinding.h"

namespace tavrin {

class ReviewStore;

// The review store behind the views' bindings; the store is held weakly (a binding of a store
// that is gone reads an empty selection and does nothing).
ReviewSelectionBinding reviewSelectionBinding(ReviewStore* store);
// The menus' actions on the review store; `statusSink` is the sink the store posts to (the
// application's status line), used for "Copied file path".
AssetContextMenuActions assetContextMenuActions(ReviewStore* store, StatusMessageSink statusSink);

} // namespace tavrin
