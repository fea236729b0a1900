#pragma once

#include "app/LaunchWork.h"
#include "app/ModePanes.h"

#include <QList>
#include <QWidget>

namespace tavrin {

class AppRootView;
class AppStore;
class ImportStore;
class LibraryStore;
class ReviewActions;
class StoreQuestionPresenter;

// The main window's content once the program runs: the working modes (AppRootView) with the
// questions the stores raise through their flags: the cache-integrity alert, the catalog-reset
// confirmation and the deletion confirmation. The view keeps no state of its own.
class RootView final : public QWidget {
    Q_OBJECT
public:
    // The stores are the composition root's and outlive the view.
    RootView(AppStore& appStore, LibraryStore& libraryStore, ImportStore& importStore, ReviewActions& reviewActions,
             ModePanes panes, LaunchWork launch, QWidget* parent = nullptr);

    AppRootView* content() const { return content_; }
    // The presenter of the question with that name, or null.
    StoreQuestionPresenter* question(const QString& name) const;

private:
    AppRootView* content_ = nullptr;
    QList<StoreQuestionPresenter*> questions_;
};

} // namespace tavrin
