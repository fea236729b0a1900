#pragma once

#include "catalog/LibraryFilters.h"
#include "learn/data/LearnDocument.h"

#include <QList>
#include <QObject>
#include <optional>

namespace tavrin {

class LearnStore;

// The library section's copy of the Learn store's import progress, folder trees and counts. It
// holds no reference to the Learn store: LearnSectionSync copies into it with `sync` when the
// Learn screen is shown and when the file count, the import progress's `current` or the sum of the
// counts changes. Main thread only; every assignment notifies, also of an equal value.
class LearnLibraryStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<tavrin::LearnProgressState> importProgress READ importProgress NOTIFY importProgressChanged)
    Q_PROPERTY(QList<tavrin::LibraryFolderNode> originalFolderTree READ originalFolderTree NOTIFY
                   originalFolderTreeChanged)
    Q_PROPERTY(QList<tavrin::LibraryFolderNode> editedFolderTree READ editedFolderTree NOTIFY editedFolderTreeChanged)
    Q_PROPERTY(int originalFileCount READ originalFileCount NOTIFY originalFileCountChanged)
    Q_PROPERTY(int editedFileCount READ editedFileCount NOTIFY editedFileCountChanged)
    Q_PROPERTY(int originalFolderCount READ originalFolderCount NOTIFY originalFolderCountChanged)
    Q_PROPERTY(int editedFolderCount READ editedFolderCount NOTIFY editedFolderCountChanged)

public:
    explicit LearnLibraryStore(QObject* parent = nullptr);

    const std::optional<LearnProgressState>& importProgress() const { return importProgress_; }
    const QList<LibraryFolderNode>& originalFolderTree() const { return originalFolderTree_; }
    const QList<LibraryFolderNode>& editedFolderTree() const { return editedFolderTree_; }
    int originalFileCount() const { return originalFileCount_; }
    int editedFileCount() const { return editedFileCount_; }
    int originalFolderCount() const { return originalFolderCount_; }
    int editedFolderCount() const { return editedFolderCount_; }

    // Copies the seven values of the same names, in declaration order, each with its notification.
    void sync(const LearnStore& learnStore);

signals:
    void importProgressChanged();
    void originalFolderTreeChanged();
    void editedFolderTreeChanged();
    void originalFileCountChanged();
    void editedFileCountChanged();
    void originalFolderCountChanged();
    void editedFolderCountChanged();

private:
    std::optional<LearnProgressState> importProgress_;
    QList<LibraryFolderNode> originalFolderTree_;
    QList<LibraryFolderNode> editedFolderTree_;
    int originalFileCount_ = 0;
    int editedFileCount_ = 0;
    int originalFolderCount_ = 0;
    int editedFolderCount_ = 0;
};

} // namespace tavrin
