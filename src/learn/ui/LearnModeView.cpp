/*
 * Assembles the Learn mode: a horizontal splitter with the width-limited sidebar on the left and
 * the section view on the right. It also holds the library, profiles and training stores and the
 * sync object, which the constructor creates as children. The sidebar's selection drives
 * setSelectedSection, which keeps the sidebar, the section view and selectedSection_ in step.
 * Deletion requests from the section view go through one confirmation box at a time, and dialog_
 * marks the current box.
 */
#include "learn/ui/LearnModeView.h"

#include "learn/ui/LearnSectionView.h"
#include "learn/ui/LearnSidebarView.h"
#include "learn/workflow/LearnLibraryStore.h"
#include "learn/workflow/LearnProfilesStore.h"
#include "learn/workflow/LearnSectionSync.h"
#include "learn/workflow/LearnStore.h"
#include "learn/workflow/LearnTrainingStore.h"
#include "widgets/MultipleFolderPanel.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>

namespace tavrin {

// These initializers dereference libraryStore_ and trainingStore_, so they rely on those members
// being declared before sectionSync_ and sectionView_.
LearnModeView::LearnModeView(LearnStore& store, QWidget* parent)
    : QWidget(parent), store_(store), libraryStore_(new LearnLibraryStore(this)),
      profilesStore_(new LearnProfilesStore(this)), trainingStore_(new LearnTrainingStore(this)),
      sectionSync_(new LearnSectionSync(store, *libraryStore_, *trainingStore_, this)),
      splitter_(new QSplitter(Qt::Horizontal, this)), sidebar_(new LearnSidebarView),
      sectionView_(new LearnSectionView(store, *libraryStore_, *profilesStore_, *trainingStore_,
                                        [this](const LearnDeletionRequest& request) { requestDeletion(request); })) {
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, SharedColors::windowBackground());
    setPalette(background);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    sidebar_->setMinimumWidth(220);
    sidebar_->setMaximumWidth(300);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(sectionView_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setCollapsible(0, false);
    splitter_->setSizes({256, 1000});
    layout->addWidget(splitter_);

    connect(sidebar_, &LearnSidebarView::selectionChanged, this, &LearnModeView::setSelectedSection);

    // The chooser holds a QPointer, so a call made after this view is gone returns an empty list
    // instead of using a dead parent.
    store_.setFolderChooser([weak = QPointer<LearnModeView>(this)](LearnFileType, const QString& prompt) {
        return weak ? chooseFolders(weak, prompt) : QStringList();
    });
}

LearnModeView::~LearnModeView() {
    closeDialog();
    // The folder panel must not outlive its parent window.
    store_.setFolderChooser({});
}

void LearnModeView::setSelectedSection(LearnSection section) {
    selectedSection_ = section;
    sidebar_->setSelection(section);
    sectionView_->setSection(section);
}

void LearnModeView::setFileRevealer(FileRevealer revealer) { sectionView_->setFileRevealer(std::move(revealer)); }

void LearnModeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs on every show, not only the first, so bootstrap and screenShown are called again each
    // time the mode reappears.
    store_.bootstrap();
    sectionSync_->screenShown();
}

void LearnModeView::requestDeletion(const LearnDeletionRequest& request) {
    closeDialog();
    pendingDeletion_ = request;

    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(request.title());
    box->setTextFormat(Qt::PlainText);
    box->setText(request.title());
    box->setInformativeText(request.message());
    // Paths and names are shown literally, never as markup.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    QPushButton* destructive = box->addButton(escapeMnemonics(request.destructiveButtonTitle()), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, box, destructive, request](QAbstractButton* clicked) {
        // Clicks from a box that is no longer the current one are ignored.
        if (dialog_ != box) {
            return;
        }
        if (clicked == destructive) {
            request.confirm(store_);
        }
        pendingDeletion_.reset();
    });
    // Runs after buttonClicked or when the box is dismissed any other way; it clears state only if
    // this box is still current.
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (dialog_ == box) {
            pendingDeletion_.reset();
            dialog_ = nullptr;
        }
    });
    dialog_ = box;
    box->open();
}

void LearnModeView::closeDialog() {
    if (QMessageBox* box = dialog_) {
        dialog_ = nullptr;
        // Disconnecting before close keeps the old box's finished handler from clearing a newer
        // pending deletion or dialog_.
        box->disconnect(this);
        box->close();
    }
}

} // namespace tavrin

#include "moc_LearnModeView.cpp"
