/*
 * Keeps an unapplied copy of the Review sidebar's search (query, filters, a preset name and the ID
 * of the preset being edited) and moves it between the assets store and the saved filter presets.
 * The draft is only read or written by explicit calls: loadDraftFromStore copies the applied
 * search in, applyDraft and applySavedFilter push a search to the store and reload it. Saved
 * presets go through the binding, which publishes them and then writes the settings file. Whatever
 * the draft holds, the folder in an applied draft or a saved preset is the store's currently
 * applied folder.
 */
#include "review/ReviewSidebarDraft.h"

#include "core/Identifiers.h"
#include "library/AssetsStore.h"

namespace tavrin {

ReviewSidebarDraft::ReviewSidebarDraft(AssetsStore* assetsStore, ReviewSidebarBinding binding, QObject* parent)
    : QObject(parent), assetsStore_(assetsStore), binding_(std::move(binding)) {}

AssetsStore* ReviewSidebarDraft::assetsStore() const { return assetsStore_.data(); }

void ReviewSidebarDraft::setDraftQuery(const QString& query) { draftQuery_ = query; }

void ReviewSidebarDraft::setDraftFilters(const LibraryFilters& filters) { draftFilters_ = filters; }

void ReviewSidebarDraft::setSavedFilterName(const QString& name) { savedFilterName_ = name; }

// Replaces any unapplied edits with the store's applied search; with no store only the name is
// trimmed, and listeners are told either way.
void ReviewSidebarDraft::loadDraftFromStore() {
    if (assetsStore_) {
        draftQuery_ = assetsStore_->searchQuery();
        draftFilters_ = assetsStore_->searchFilters();
    }
    savedFilterName_ = savedFilterName_.trimmed();
    emit changed();
}

// The folder is always the store's applied one, not the draft's, so applying or saving never moves
// the folder chosen in the tree; with no store it is empty.
LibraryFilters ReviewSidebarDraft::draftFiltersWithAppliedFolder() const {
    LibraryFilters filters = draftFilters_;
    filters.folderPath = assetsStore_ ? assetsStore_->searchFilters().folderPath : QString();
    return filters;
}

void ReviewSidebarDraft::applyDraft() {
    if (!assetsStore_) {
        return;
    }
    const LibraryFilters filters = draftFiltersWithAppliedFolder();
    // Query and filters are both set before the single reload, so the reload uses the whole new
    // search.
    assetsStore_->setSearchQuery(draftQuery_);
    assetsStore_->setSearchFilters(filters);
    assetsStore_->reload(true);
}

bool ReviewSidebarDraft::canSaveFilterPreset() const { return !savedFilterName_.trimmed().isEmpty(); }

void ReviewSidebarDraft::saveFilterPreset() {
    const QString name = savedFilterName_.trimmed();
    if (name.isEmpty()) {
        return;
    }
    QList<LibraryFilterPreset> presets = savedFilters();
    LibraryFilterPreset preset;
    // While a preset is being edited its ID is reused so the save replaces it in place; otherwise
    // a new ID makes the save append a new preset.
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
    // Publishing comes before writing the file so the written settings contain the new list; a
    // binding without either function skips that step.
    if (binding_.setSavedFilters) {
        binding_.setSavedFilters(presets);
    }
    if (binding_.saveSettings) {
        binding_.saveSettings();
    }
    // The edit ends with the save, so a later save with a name creates a new preset.
    editingSavedFilterID_.reset();
    emit changed();
}

void ReviewSidebarDraft::resetDraft() {
    // A reset keeps the draft's folder and clears everything else, including any edit in progress.
    const QString folder = draftFilters_.folderPath;
    draftQuery_.clear();
    draftFilters_ = LibraryFilters{};
    draftFilters_.folderPath = folder;
    savedFilterName_.clear();
    editingSavedFilterID_.reset();
    emit changed();
}

QList<LibraryFilterPreset> ReviewSidebarDraft::savedFilters() const {
    return binding_.savedFilters ? binding_.savedFilters() : QList<LibraryFilterPreset>{};
}

// Unlike applyDraft, the preset's own filters are applied as stored, folder included, and the
// draft is updated to match before the store reloads.
void ReviewSidebarDraft::applySavedFilter(const LibraryFilterPreset& preset) {
    draftQuery_ = preset.query;
    draftFilters_ = preset.filters;
    emit changed();
    if (assetsStore_) {
        assetsStore_->setSearchQuery(preset.query);
        assetsStore_->setSearchFilters(preset.filters);
        assetsStore_->reload(true);
    }
}

// Editing only loads the preset into the draft and remembers its ID; nothing reaches the store
// until applied or saved.
void ReviewSidebarDraft::editSavedFilter(const LibraryFilterPreset& preset) {
    editingSavedFilterID_ = preset.id;
    savedFilterName_ = preset.name;
    draftQuery_ = preset.query;
    draftFilters_ = preset.filters;
    emit changed();
}

// Deletion matches by ID and leaves the editing ID as it is, so saving afterwards puts a preset
// with that ID back.
void ReviewSidebarDraft::deleteSavedFilter(const LibraryFilterPreset& preset) {
    QList<LibraryFilterPreset> presets = savedFilters();
    presets.removeIf([&](const LibraryFilterPreset& p) { return p.id == preset.id; });
    if (binding_.setSavedFilters) {
        binding_.setSavedFilters(presets);
    }
    if (binding_.saveSettings) {
        binding_.saveSettings();
    }
}

// A folder path of only whitespace counts as no folder filter.
bool ReviewSidebarDraft::isFolderFilterActive() const {
    return assetsStore_ && !assetsStore_->searchFilters().folderPath.trimmed().isEmpty();
}

// Clears the folder in the store's applied filters and reloads; the draft itself is left
// untouched.
void ReviewSidebarDraft::clearFolderFilter() {
    if (!assetsStore_) {
        return;
    }
    LibraryFilters filters = assetsStore_->searchFilters();
    filters.folderPath.clear();
    assetsStore_->setSearchFilters(filters);
    assetsStore_->reload(true);
}

} // namespace tavrin

#include "moc_ReviewSidebarDraft.cpp"
