#pragma once

#include "learn/data/LearnDocument.h"

#include <QList>
#include <QUuid>

class QMenu;

namespace tavrin {

class DevelopStore;
class LearnStore;

// One style profile as the "Apply AI profile" menu lists it, with the number of its trained
// results (counted from the Learn store).
struct AIProfileMenuEntry {
    LearnProfile profile;
    int trainedResultCount = 0;

    // Whether the profile can be applied: results were trained into it, or its trained model is
    // still on disk after the results were cleared.
    bool isApplicable() const;
};

// The "Apply AI profile" submenu of the asset context menu, shown by Develop's canvas and
// filmstrip through the context menu's hook.
namespace AIProfilesMenu {

// The Learn store's profiles in order, each with its number of trained interpretation results.
QList<AIProfileMenuEntry> entries(const LearnStore& learn);

// The assets a menu opened on `menuAssetID` applies to: the whole selection when it holds that
// asset, else that asset alone.
QList<QUuid> targetAssetIDs(const QUuid& menuAssetID, const QList<QUuid>& selectedAssetIDs);

// Adds the submenu to `menu`: one item per profile (disabled without trained results, while a
// profile is applied or adjustments load), or the disabled "No AI profiles available". Choosing a
// profile applies it to `targetAssetIDs` through the develop store.
QMenu* fill(QMenu& menu, DevelopStore& store, const QList<AIProfileMenuEntry>& profiles,
            const QList<QUuid>& targetAssetIDs);
// Fills an existing "Apply AI profile" submenu with the same items; the asset context menu's
// hook calls this with the submenu and the targets it made.
void fillSubmenu(QMenu& submenu, DevelopStore& store, const QList<AIProfileMenuEntry>& profiles,
                 const QList<QUuid>& targetAssetIDs);

} // namespace AIProfilesMenu

} // namespace tavrin
