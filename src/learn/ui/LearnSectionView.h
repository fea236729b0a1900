/*
 * Declares the widget that shows a single Learn section, and the deletion callback type it passes
 * to the library and profiles tabs.
 */
#pragma once

#include "learn/ui/LearnDeletionRequest.h"
#include "learn/ui/LearnSection.h"
#include "widgets/FileManagerReveal.h"

#include <QWidget>
#include <functional>

namespace tavrin {

// Forward declarations are enough because this header holds the stores only by reference.
class LearnLibraryStore;
class LearnProfilesStore;
class LearnStore;
class LearnTrainingStore;

using LearnDeletionRequester = std::function<void(const LearnDeletionRequest& request)>;

// Shows exactly one Learn section, built anew each time the section changes.
class LearnSectionView : public QWidget {
    Q_OBJECT
public:
    // The stores are held by reference, so each must outlive this view and every tab built from
    // it.
    LearnSectionView(LearnStore& store, LearnLibraryStore& libraryStore, LearnProfilesStore& profilesStore,
                     LearnTrainingStore& trainingStore, LearnDeletionRequester requestDeletion,
                     QWidget* parent = nullptr);

    LearnSection section() const { return section_; }
    void setSection(LearnSection section);
    // The section's view (LearnTab, CreativePairingTab, ...).
    QWidget* currentView() const { return current_; }
    void setFileRevealer(FileRevealer revealer);

private:
    QWidget* makeView(LearnSection section);

    LearnStore& store_;
    LearnLibraryStore& libraryStore_;
    LearnProfilesStore& profilesStore_;
    LearnTrainingStore& trainingStore_;
    LearnDeletionRequester requestDeletion_;
    // Starts as FileManagerReveal::revealFile until setFileRevealer replaces it.
    FileRevealer revealer_;
    LearnSection section_ = LearnSection::library;
    QWidget* current_ = nullptr;
};

} // namespace tavrin
