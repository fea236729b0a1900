/*
 * Picks the profile to show: the store's selection, else the first profile, else none when the
 * store has no profiles.
 */
#include "learn/ui/LearnProfileSelection.h"

#include "learn/workflow/LearnStore.h"

namespace tavrin::learnview {

std::optional<LearnProfile> shownProfile(const LearnStore& store) {
    if (std::optional<LearnProfile> selected = store.selectedProfile()) {
        return selected;
    }
    if (store.profiles().isEmpty()) {
        return std::nullopt;
    }
    return store.profiles().first();
}

} // namespace tavrin::learnview
