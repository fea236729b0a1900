#pragma once

#include "catalog/LibraryFilters.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace tavrin {

class AppStore;
class AssetsStore;

// The Review sidebar's search draft and saved-filter editing: a full-text query and filters the
// user composes before "Apply", the name of the preset to save and the preset being edited. The
// applied search lives in the assets store; only Apply and a saved filter's Apply hand it there.
// The folder of the applied search is not part of the draft: Apply and Save take the folder
// the tree chose. The saved filters are the application state's settings.
//
// Main thread. `changed` follows every change made here (not the user's typing).
class ReviewSidebarDraft : public QObject {
    Q_OBJECT
public:
    // The stores are the composition root's and outlive this one.
    ReviewSidebarDraft(AssetsStore& assetsStore, AppStore& appStore, QObject* parent = nullptr);

    const QString& draftQuery() const { return draftQuery_; }
    const LibraryFilters& draftFilters() const { return draftFilters_; }
    const QString& savedFilterName() const { return savedFilterName_; }
    const std::optional<QUuid>& editingSavedFilterID() const { return editingSavedFilterID_; }

    // The user's typing; kept exactly as typed.
    void setDraftQuery(const QString& query);
    void setDraftFilters(const LibraryFilters& filters);
    void setSavedFilterName(const QString& name);

    // A new sidebar: no name, no preset being edited, an empty draft until it comes on screen.
    void begin();
    // When the sidebar comes on screen: the draft becomes the applied search, the name is trimmed.
    void loadDraftFromStore();
    // The draft with the applied search's folder in place of its own.
    LibraryFilters draftFiltersWithAppliedFolder() const;
    // The draft becomes the applied search (the applied folder kept) and the window reloads from
    // its start.
    void applyDraft();
    // Whether the trimmed name is not empty.
    bool canSaveFilterPreset() const;
    bool isUpdatingPreset() const { return editingSavedFilterID_.has_value(); }
    // Saves the draft under the trimmed name: rewrites the edited preset in place, or appends a
    // new one; then writes the settings file and ends the editing.
    void saveFilterPreset();
    // Empties the draft (keeping its folder), the name and the editing; writes nothing.
    void resetDraft();

    QList<LibraryFilterPreset> savedFilters() const;
    void applySavedFilter(const LibraryFilterPreset& preset);
    void editSavedFilter(const LibraryFilterPreset& preset);
    // Removes the preset from the settings and writes the file; asks nothing.
    void deleteSavedFilter(const LibraryFilterPreset& preset);

    // Whether the applied search is limited to a folder (a blank path is not).
    bool isFolderFilterActive() const;
    // "All Photos": clears the applied folder only and reloads from the first match.
    void clearFolderFilter();

signals:
    void changed();

private:
    AssetsStore& assetsStore_;
    AppStore& appStore_;
    QString draftQuery_;
    LibraryFilters draftFilters_;
    QString savedFilterName_;
    std::optional<QUuid> editingSavedFilterID_;
};

} // namespace tavrin
