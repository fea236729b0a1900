#pragma once

#include "learn/ui/LearnDeletionRequest.h"
#include "learn/ui/LearnSection.h"
#include "widgets/FileManagerReveal.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>

class QSplitter;

namespace tavrin {

class LearnLibraryStore;
class LearnProfilesStore;
class LearnSectionSync;
class LearnSectionView;
class LearnSidebarView;
class LearnStore;
class LearnTrainingStore;

// The Learn working mode: the sidebar beside the chosen section. It owns the three section stores
// (created with the view, gone with it) and the LearnSectionSync that keeps the library and
// training copies in step with the Learn store, and asks the one confirmation of every Learn
// deletion.
//
// The root view builds it with the composition root's Learn store, which must outlive it, and
// shows it as the whole window content while the working mode is Learn. It installs the Learn
// store's folder panel.
class LearnModeView : public QWidget {
    Q_OBJECT
public:
    explicit LearnModeView(LearnStore& store, QWidget* parent = nullptr);
    ~LearnModeView() override;

    LearnSection selectedSection() const { return selectedSection_; }
    void setSelectedSection(LearnSection section);

    // Sets the pending deletion and opens its confirmation; a new request replaces a pending one.
    void requestDeletion(const LearnDeletionRequest& request);
    const std::optional<LearnDeletionRequest>& pendingDeletion() const { return pendingDeletion_; }
    // The open confirmation, or null.
    QMessageBox* deletionDialog() const { return dialog_; }

    // Replaces the file-manager reveal of the interpretation browser (tests).
    void setFileRevealer(FileRevealer revealer);

    LearnStore& store() const { return store_; }
    LearnLibraryStore& libraryStore() const { return *libraryStore_; }
    LearnProfilesStore& profilesStore() const { return *profilesStore_; }
    LearnTrainingStore& trainingStore() const { return *trainingStore_; }
    LearnSidebarView* sidebar() const { return sidebar_; }
    LearnSectionView* sectionView() const { return sectionView_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void closeDialog();

    LearnStore& store_;
    LearnLibraryStore* libraryStore_;
    LearnProfilesStore* profilesStore_;
    LearnTrainingStore* trainingStore_;
    LearnSectionSync* sectionSync_;
    LearnSection selectedSection_ = LearnSection::library;
    std::optional<LearnDeletionRequest> pendingDeletion_;
    QPointer<QMessageBox> dialog_;
    QSplitter* splitter_;
    LearnSidebarView* sidebar_;
    LearnSectionView* sectionView_;
};

} // namespace tavrin
