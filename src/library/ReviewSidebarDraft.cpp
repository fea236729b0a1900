/*
 * Keeps the sidebar's draft query, filters, preset name and edited-preset id apart from the
 * applied search that the assets store holds. It moves data between the draft, that applied search
 * and the saved presets in the app store's settings. The setters only store values. begin,
 * loadDraftFromStore, resetDraft, editSavedFilter and a successful save replace draft state and
 * emit changed. Saving and deleting copy the preset list out of the settings, change the copy, set
 * it back whole and write the settings.
 */
#include "library/ReviewSidebarDraft.h"

#include "core/Identifiers.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"

namespace tavrin {

ReviewSidebarDraft::ReviewSidebarDraft(AssetsStore& assetsStore, AppStore& appStore, QObject* parent)
    : QObject(parent), assetsStore_(assetsStore), appStore_(appStore) {}

void ReviewSidebarDraft::setDraftQuery(const QString& query) { draftQuery_ = query; }

void ReviewSidebarDraft::setDraftFilters(const LibraryFilters& filters) { draftFilters_ = filters; }

void ReviewSidebarDraft::setSavedFilterName(const QString& name) { savedFilterName_ = name; }

void ReviewSidebarDraft::begin() {
    draftQuery_.clear();
    draftFilters_ = LibraryFilters{};
    savedFilterName_.clear();
    editingSavedFilterID_.reset();
    emit changed();
}

void ReviewSidebarDraft::loadDraftFromStore() {
    draftQuery_ = assetsStore_.searchQuery();
    draftFilters_ = assetsStore_.searchFilters();
    // Only the name is trimmed, so a name typed as "  Best " becomes "Best". The query and filters
    // are taken exactly as the assets store holds them.
    savedFilterName_ = savedFilterName_.trimmed();
    emit changed();
}

LibraryFilters ReviewSidebarDraft::draftFiltersWithAppliedFolder() const {
    LibraryFilters filters = draftFilters_;
    // Only the folder is overwritten. A draft with folder "a" and a rating filter, while the
    // applied search shows folder "b", yields that rating filter with folder "b".
    filters.folderPath = assetsStore_.searchFilters().folderPath;
    return filters;
}

void ReviewSidebarDraft::applyDraft() { assetsStore_.applySearch(draftQuery_, draftFiltersWithAppliedFolder()); }

bool ReviewSidebarDraft::canSaveFilterPreset() const { return !savedFilterName_.trimmed().isEmpty(); }

void ReviewSidebarDraft::saveFilterPreset() {
    const QString name = savedFilterName_.trimmed();
    if (name.isEmpty()) {
        return;
    }
    QList<LibraryFilterPreset> presets = savedFilters();
    LibraryFilterPreset preset;
    // With no preset being edited, a fresh id is made, the lookup below misses and the preset is
    // appended at the end. With one being edited, its id finds the old entry, which is replaced at
    // the same position, so the list keeps its order.
    preset.id = editingSavedFilterID_.value_or(makeUuid());
    preset.name = name;
    preset.query = draftQuery_;
    preset.filters = draftFiltersWithAppliedFolder();
    const auto existing =
        std::find_if(presets.begin(), presets.end(), [&](const LibraryFilterPreset& p) { return p.id == preset.id; });
    if (existing != presets.end()) {
        *existing = preset;
    } else {
        presets.append(preset);
    }
    // The editing id is cleared only after the write, so the next save makes a new preset instead
    // of overwriting this one.
    appStore_.setSavedFilters(presets);
    appStore_.saveSettings();
    editingSavedFilterID_.reset();
    emit changed();
}

void ReviewSidebarDraft::resetDraft() {
    // The draft's own folder is kept, not the applied one; Apply and Save put the applied folder
    // in its place anyway.
    const QString folder = draftFilters_.folderPath;
    draftQuery_.clear();
    draftFilters_ = LibraryFilters{};
    draftFilters_.folderPath = folder;
    savedFilterName_.clear();
    editingSavedFilterID_.reset();
    emit changed();
}

QList<LibraryFilterPreset> ReviewSidebarDraft::savedFilters() const { return appStore_.settings().savedFilters; }

void ReviewSidebarDraft::applySavedFilter(const LibraryFilterPreset& preset) {
    draftQuery_ = preset.query;
    draftFilters_ = preset.filters;
    emit changed();
    // Unlike applyDraft, the preset's own stored folder is applied, not the folder currently
    // applied in the assets store.
    assetsStore_.applySearch(preset.query, preset.filters);
}

void ReviewSidebarDraft::editSavedFilter(const LibraryFilterPreset& preset) {
    // Nothing reaches the assets store here; the applied search changes only on a later Apply.
    editingSavedFilterID_ = preset.id;
    savedFilterName_ = preset.name;
    draftQuery_ = preset.query;
    draftFilters_ = preset.filters;
    emit changed();
}

void ReviewSidebarDraft::deleteSavedFilter(const LibraryFilterPreset& preset) {
    QList<LibraryFilterPreset> presets = savedFilters();
    // Matching is by id only, so every entry with that id is removed, whatever its name.
    presets.removeIf([&](const LibraryFilterPreset& p) { return p.id == preset.id; });
    appStore_.setSavedFilters(presets);
    appStore_.saveSettings();
}

bool ReviewSidebarDraft::isFolderFilterActive() const {
    // A path made only of whitespace counts as no folder.
    return !assetsStore_.searchFilters().folderPath.trimmed().isEmpty();
}

void ReviewSidebarDraft::clearFolderFilter() { assetsStore_.showFolder(QString()); }

} // namespace tavrin

#include "moc_ReviewSidebarDraft.cpp"
