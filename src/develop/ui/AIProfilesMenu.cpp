/*
 * Builds the "Apply AI profile" context submenu from the Learn store's profiles. entries counts,
 * for each profile in the store's order, the interpretation results trained into it.
 * targetAssetIDs picks the assets a menu acts on. fill adds a new submenu to a menu, and
 * fillSubmenu fills an existing one. Items are disabled for profiles that cannot be applied and
 * while the develop store is busy. Each item's trigger calls applyAIProfile on the store, which is
 * captured by reference.
 */
#include "develop/ui/AIProfilesMenu.h"

#include "develop/DevelopStore.h"
#include "learn/workflow/LearnStore.h"

#include <QMenu>
#include <algorithm>

namespace tavrin {

bool AIProfileMenuEntry::isApplicable() const {
    return trainedResultCount > 0 || LearnStore::hasTrainedModelFile(profile);
}

} // namespace tavrin

namespace tavrin::AIProfilesMenu {

QList<AIProfileMenuEntry> entries(const LearnStore& learn) {
    QList<AIProfileMenuEntry> entries;
    const auto& results = learn.interpretationResults();
    for (const LearnProfile& profile : learn.profiles()) {
        // Every result is tested against every profile, so the cost grows with profiles times
        // results.
        const auto trained = std::count_if(results.cbegin(), results.cend(), [&](const auto& result) {
            return LearnStore::isInterpretationResultTrained(result, profile.id);
        });
        entries.append({profile, static_cast<int>(trained)});
    }
    return entries;
}

QList<QUuid> targetAssetIDs(const QUuid& menuAssetID, const QList<QUuid>& selectedAssetIDs) {
    // For example, with selection {A, B}, a menu on B targets {A, B} and a menu on C targets {C};
    // an empty selection always gives the menu asset alone.
    if (selectedAssetIDs.contains(menuAssetID)) {
        return selectedAssetIDs;
    }
    return {menuAssetID};
}

QMenu* fill(QMenu& menu, DevelopStore& store, const QList<AIProfileMenuEntry>& profiles,
            const QList<QUuid>& targetAssetIDs) {
    QMenu* submenu = menu.addMenu(QStringLiteral("Apply AI profile"));
    fillSubmenu(*submenu, store, profiles, targetAssetIDs);
    return submenu;
}

void fillSubmenu(QMenu& menu, DevelopStore& store, const QList<AIProfileMenuEntry>& profiles,
                 const QList<QUuid>& targetAssetIDs) {
    QMenu* submenu = &menu;
    // With no profiles the only item is the disabled placeholder, and the busy state is not
    // consulted.
    if (profiles.isEmpty()) {
        submenu->addAction(QStringLiteral("No AI profiles available"))->setEnabled(false);
        return;
    }
    // Read once while the menu is being filled, so items stay as they were if the store becomes
    // idle or busy while the menu is open.
    const bool busy = store.isApplyingAIProfile() || store.isLoadingDevelopAdjustments();
    for (const AIProfileMenuEntry& entry : profiles) {
        // Menu texts are plain; an ampersand in a name must not become a mnemonic.
        QString title = entry.profile.name;
        // For example, "R&D" becomes "R&&D", which the menu shows as "R&D".
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = submenu->addAction(title);
        // The profile id rides on the action so the item can be matched to its profile.
        action->setData(entry.profile.id);
        action->setEnabled(entry.isApplicable() && !busy);
        // Copied, together with the target list captured by value below, so the lambda does not
        // depend on `profiles` or `targetAssetIDs` outliving the call. The submenu is the
        // connection's context, so the connection goes away with the submenu.
        const LearnProfile profile = entry.profile;
        // The store is the composition root's and outlives every menu.
        QObject::connect(action, &QAction::triggered, submenu,
                         [&store, profile, targetAssetIDs] { store.applyAIProfile(profile, targetAssetIDs); });
    }
}

} // namespace tavrin::AIProfilesMenu
