#include "app/RootView.h"

#include "app/AppRootView.h"
#include "app/StoreQuestion.h"
#include "app/StoreQuestionPresenter.h"
#include "library/ImportStore.h"
#include "library/LibraryStore.h"
#include "library/ReviewActions.h"

#include <QVBoxLayout>

namespace tavrin {

RootView::RootView(AppStore& appStore, LibraryStore& libraryStore, ImportStore& importStore,
                   ReviewActions& reviewActions, ModePanes panes, LaunchWork launch, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("rootView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new AppRootView(appStore, std::move(panes), std::move(launch), this);
    layout->addWidget(content_);

    // In this order: the integrity alert, the catalog reset, the deletion.
    LibraryStore* library = &libraryStore;
    questions_.append(new StoreQuestionPresenter(
        libraryStore, &LibraryStore::showingStartupIntegrityAlert, &LibraryStore::setShowingStartupIntegrityAlert,
        &LibraryStore::showingStartupIntegrityAlertChanged,
        StoreQuestion{QStringLiteral("startupIntegrityAlert"),
                      [library] { return rootquestions::integrityAlert(library->startupIntegrityMessage()); },
                      [library] { library->beginStartupIntegrityRepair(); }},
        this));
    ImportStore* imports = &importStore;
    questions_.append(new StoreQuestionPresenter(
        importStore, &ImportStore::showingResetCatalogConfirmation, &ImportStore::setShowingResetCatalogConfirmation,
        &ImportStore::showingResetCatalogConfirmationChanged,
        StoreQuestion{QStringLiteral("resetCatalogConfirmation"), [] { return rootquestions::resetCatalog(); },
                      [imports] { imports->resetCatalog(); }},
        this));
    ReviewActions* actions = &reviewActions;
    questions_.append(new StoreQuestionPresenter(
        reviewActions, &ReviewActions::showingDeleteAssetsConfirmation, &ReviewActions::setShowingDeleteAssetsConfirmation,
        &ReviewActions::showingDeleteAssetsConfirmationChanged,
        StoreQuestion{QStringLiteral("deleteAssetsConfirmation"),
                      [actions] { return rootquestions::deleteAssets(actions->pendingDeletionAssets().size()); },
                      [actions] { actions->confirmPendingDeletion(); }},
        this));
}

StoreQuestionPresenter* RootView::question(const QString& name) const {
    for (StoreQuestionPresenter* presenter : questions_) {
        if (presenter->name() == name) {
            return presenter;
        }
    }
    return nullptr;
}

} // namespace tavrin

#include "moc_RootView.cpp"
