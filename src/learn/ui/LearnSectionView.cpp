/*
 * Hosts the view for one Learn section. Each time the section changes, it builds a fresh tab from
 * the shared stores and destroys the previous one. The file revealer is stored, so every new
 * interpretation tab receives it, and a new revealer is also pushed to the interpretation tab if
 * it is on screen.
 */
#include "learn/ui/LearnSectionView.h"

#include "learn/ui/CreativeInterpretationTab.h"
#include "learn/ui/CreativePairingTab.h"
#include "learn/ui/CreativeProfilesTab.h"
#include "learn/ui/CreativeTrainingTab.h"
#include "learn/ui/LearnTab.h"

#include <QVBoxLayout>

namespace tavrin {

LearnSectionView::LearnSectionView(LearnStore& store, LearnLibraryStore& libraryStore,
                                   LearnProfilesStore& profilesStore, LearnTrainingStore& trainingStore,
                                   LearnDeletionRequester requestDeletion, QWidget* parent)
    : QWidget(parent), store_(store), libraryStore_(libraryStore), profilesStore_(profilesStore),
      trainingStore_(trainingStore), requestDeletion_(std::move(requestDeletion)), revealer_(&FileManagerReveal::revealFile) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    current_ = makeView(section_);
    layout->addWidget(current_);
}

void LearnSectionView::setSection(LearnSection section) {
    // Reselecting the shown section returns early, so the existing view keeps its state.
    if (section == section_ && current_) {
        return;
    }
    section_ = section;
    QWidget* next = makeView(section);
    delete layout()->replaceWidget(current_, next); // the old item is ours to delete
    // The old view is destroyed at once, so a pointer taken from currentView() before the change
    // is invalid afterwards.
    delete current_;
    current_ = next;
}

void LearnSectionView::setFileRevealer(FileRevealer revealer) {
    revealer_ = std::move(revealer);
    // Only the interpretation tab takes a revealer; later interpretation tabs get the stored one
    // from makeView.
    if (auto* interpretation = qobject_cast<CreativeInterpretationTab*>(current_)) {
        interpretation->setFileRevealer(revealer_);
    }
}

QWidget* LearnSectionView::makeView(LearnSection section) {
    switch (section) {
    case LearnSection::library: return new LearnTab(store_, libraryStore_, requestDeletion_);
    case LearnSection::pairing: return new CreativePairingTab(store_);
    case LearnSection::interpretation: {
        auto* tab = new CreativeInterpretationTab(store_);
        tab->setFileRevealer(revealer_);
        return tab;
    }
    case LearnSection::profiles: return new CreativeProfilesTab(store_, libraryStore_, profilesStore_, requestDeletion_);
    case LearnSection::training: return new CreativeTrainingTab(store_, trainingStore_);
    }
    // Reached only for an out-of-range section value; returning an empty widget keeps a null out
    // of the layout.
    return new QWidget;
}

} // namespace tavrin

#include "moc_LearnSectionView.cpp"
