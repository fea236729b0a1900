/*
 * Builds a splitter. The left side holds a card with a name field, a Create button and one row per
 * style profile. The right side is a stack of an empty state and the shown profile's page, with
 * its header, a tickable edited-folder tree and the attached folders. Signals from both stores
 * reach refresh through a zero-delay debouncer. refresh rebuilds the profile rows, replaces the
 * header, rebuilds the folder rows with their remove buttons, and ends in refreshTree, which syncs
 * the ticks and the two tree buttons. Ticks live in the profiles store. Add sends the sorted
 * ticked paths to the main store for the shown profile, while removing a folder goes through the
 * deletion requester.
 */
#include "learn/ui/CreativeProfilesTab.h"

#include "learn/ui/LearnProfileHeader.h"
#include "learn/ui/LearnProfileRow.h"
#include "learn/ui/LearnProfileSelection.h"
#include "learn/ui/LearnWidgets.h"
#include "learn/workflow/LearnProfilesStore.h"
#include "learn/workflow/LearnStore.h"
#include "widgets/ElidedLabel.h"
#include "widgets/EmptyStateView.h"
#include "widgets/FolderTreeView.h"
#include "widgets/Icons.h"
#include "widgets/SectionCard.h"
#include "widgets/SharedColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tavrin {

CreativeProfilesTab::CreativeProfilesTab(LearnStore& store, LearnLibraryStore&, LearnProfilesStore& profilesStore,
                                         LearnDeletionRequester requestDeletion, QWidget* parent)
    : QWidget(parent), store_(store), profilesStore_(profilesStore), requestDeletion_(std::move(requestDeletion)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal);
    outer->addWidget(splitter);

    // Left: the profile list.
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(16, 16, 16, 16);
    leftColumn->setSpacing(16);
    auto* profilesCard = new SectionCard(QStringLiteral("Style Profiles"));
    QVBoxLayout* cardColumn = profilesCard->contentLayout();
    cardColumn->setSpacing(10);
    nameField_ = new QLineEdit;
    nameField_->setPlaceholderText(QStringLiteral("New profile name"));
    cardColumn->addWidget(nameField_);
    create_ = learnview::button(QStringLiteral("Create Profile"), Icon::plusCircleFilled, false,
                                [this] { createProfile(); });
    cardColumn->addWidget(create_, 0, Qt::AlignLeft);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    cardColumn->addWidget(divider);
    noProfiles_ = learnview::label(QStringLiteral("No style profiles yet."), TextStyle::caption, std::nullopt,
                                   SharedColors::secondaryText());
    cardColumn->addWidget(noProfiles_);
    profileList_ = new QWidget;
    auto* listColumn = new QVBoxLayout(profileList_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(8);
    cardColumn->addWidget(profileList_);
    leftColumn->addWidget(profilesCard);
    leftColumn->addStretch(1);
    QScrollArea* leftArea = learnview::scrollArea(left);
    // The profile list is held between 280 and 360 pixels wide.
    leftArea->setMinimumWidth(280);
    leftArea->setMaximumWidth(360);
    splitter->addWidget(leftArea);

    // Right: the shown profile.
    rightStack_ = new QStackedWidget;
    // Shown when learnview::shownProfile finds no profile to show.
    empty_ = new EmptyStateView(QStringLiteral("No profile selected"),
                                QStringLiteral("Create a style profile on the left, then choose edited folders from the imported library."),
                                Icon::people);
    rightStack_->addWidget(empty_);
    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 16, 16, 16);
    pageColumn->setSpacing(16);
    // Holds at most one LearnProfileHeader, which refresh replaces each time.
    headerSlot_ = new QVBoxLayout;
    headerSlot_->setContentsMargins(0, 0, 0, 0);
    pageColumn->addLayout(headerSlot_);

    auto* treeCard = new SectionCard(QStringLiteral("Edited Folder Tree"));
    QVBoxLayout* treeColumn = treeCard->contentLayout();
    treeColumn->setSpacing(12);
    auto* treeHeader = new QHBoxLayout;
    treeHeader->setSpacing(8);
    treeHeader->addWidget(learnview::paragraph(QStringLiteral("Select edited folders to attach to this style profile."),
                                               TextStyle::callout, SharedColors::secondaryText()),
                          1);
    addFolders_ = learnview::iconButton(Icon::folderAdd, SharedColors::accent(), 30,
                                        QStringLiteral("Add selected folders"), [this] {
                                            // Does nothing when no profile is shown. The ticked
                                            // paths are sent sorted, and the ticks themselves are
                                            // not cleared here.
                                            if (const auto profile = learnview::shownProfile(store_)) {
                                                store_.addFoldersToProfile(profilesStore_.sortedSelectedEditedFolderPaths(),
                                                                           profile->id);
                                            }
                                        });
    clearSelection_ = learnview::iconButton(Icon::close, SharedColors::primaryText(), 30,
                                            QStringLiteral("Clear selection"),
                                            [this] { profilesStore_.setSelectedEditedFolderPaths({}); });
    treeHeader->addWidget(addFolders_);
    treeHeader->addWidget(clearSelection_);
    treeColumn->addLayout(treeHeader);
    // Every level shown; a click on a row ticks or unticks that folder alone.
    FolderTreeView::Options options;
    options.everyLevelShown = true;
    options.indentation = 20;
    options.symbolSize = 16;
    options.symbolByLevel = false;
    options.symbolTint = SharedColors::accent();
    options.countInParentheses = false;
    options.ticks = true;
    options.fitsRows = false;
    options.compact = true;
    tree_ = new FolderTreeView(options);
    tree_->setMinimumHeight(200);
    // A click changes only the profiles store; the tree's ticks catch up when the resulting signal
    // reaches refreshTree.
    tree_->setOnActivated([this](const QString& path) { profilesStore_.toggleEditedFolderSelection(path); });
    treeColumn->addWidget(tree_);
    pageColumn->addWidget(treeCard);

    auto* foldersCard = new SectionCard(QStringLiteral("Profile Folders"));
    foldersCard->contentLayout()->setSpacing(8);
    noFolders_ = learnview::label(QStringLiteral("No edited folders are attached to this profile yet."), TextStyle::callout,
                                  std::nullopt, SharedColors::secondaryText());
    foldersCard->contentLayout()->addWidget(noFolders_);
    folderRows_ = new QWidget;
    auto* rowsColumn = new QVBoxLayout(folderRows_);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(8);
    foldersCard->contentLayout()->addWidget(folderRows_);
    pageColumn->addWidget(foldersCard);
    pageColumn->addStretch(1);
    profilePage_ = learnview::scrollArea(page);
    rightStack_->addWidget(profilePage_);
    splitter->addWidget(rightStack_);
    // Extra width goes to the right side; the list starts at 320 and cannot be collapsed away.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({320, 900});
    splitter->setCollapsible(0, false);

    // Create is enabled only for a name with non-space text; it starts disabled because an empty
    // field emits no textChanged.
    connect(nameField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { create_->setEnabled(!text.trimmed().isEmpty()); });
    create_->setEnabled(false);
    const auto schedule = [this] { scheduleRefresh(); };
    // These six store signals, and the tick signal below, all lead to the same full refresh.
    for (auto signal : {&LearnStore::profilesChanged, &LearnStore::selectedProfileIDChanged,
                        &LearnStore::interpretationResultsChanged, &LearnStore::isBusyChanged, &LearnStore::filesChanged,
                        &LearnStore::editedFolderTreeChanged}) {
        connect(&store_, signal, this, schedule);
    }
    connect(&profilesStore_, &LearnProfilesStore::selectedEditedFolderPathsChanged, this, schedule);
    // A direct first refresh fills the list and picks the right page before any signal arrives.
    refresh();
}

void CreativeProfilesTab::createProfile() {
    // The store trims the name and refuses duplicates; the field empties whatever it decided.
    const QString name = nameField_->text();
    // Keeps a blank or whitespace-only name from ever reaching the store.
    if (name.trimmed().isEmpty()) {
        return;
    }
    store_.createProfile(name);
    // Clearing the field emits textChanged, which disables Create again.
    nameField_->clear();
}

void CreativeProfilesTab::scheduleRefresh() {
    refreshSoon_.schedule([this] { refresh(); });
}

void CreativeProfilesTab::refresh() {
    const QList<LearnProfile>& profiles = store_.profiles();
    auto* listColumn = static_cast<QVBoxLayout*>(profileList_->layout());
    learnview::clearLayout(listColumn);
    for (const LearnProfile& profile : profiles) {
        // Counts this profile's trained results with one scan of all interpretation results per
        // profile.
        const qsizetype trained = std::count_if(store_.interpretationResults().begin(), store_.interpretationResults().end(),
                                                [&](const LearnInterpretationResult& result) {
                                                    return LearnStore::isInterpretationResultTrained(result, profile.id);
                                                });
        const QUuid id = profile.id;
        // The selected flag comes from the store's selected id; a click selects the profile, and
        // the resulting signal triggers another refresh.
        listColumn->addWidget(new LearnProfileRow(profile, store_.selectedProfileID() == profile.id, trained,
                                                  store_.trainableInterpretationCount(profile.id),
                                                  [this, id] { store_.selectProfile(id); }));
    }
    noProfiles_->setVisible(profiles.isEmpty());
    profileList_->setVisible(!profiles.isEmpty());

    const std::optional<LearnProfile> profile = learnview::shownProfile(store_);
    rightStack_->setCurrentWidget(profile ? profilePage_ : static_cast<QWidget*>(empty_));
    // The old header is deleted outright rather than cleared from the slot; deleting null is
    // harmless, and header_ stays null when no profile is shown.
    delete header_;
    header_ = nullptr;
    auto* rowsColumn = static_cast<QVBoxLayout*>(folderRows_->layout());
    learnview::clearLayout(rowsColumn);
    // Both lists are rebuilt in step with the rows, so attachedPaths_[i] is the path of the row
    // whose remove button is removeButtons_[i].
    removeButtons_.clear();
    attachedPaths_.clear();
    if (profile) {
        header_ = new LearnProfileHeader(*profile, store_, requestDeletion_);
        headerSlot_->addWidget(header_);
        for (const QString& path : profile->sourceFolderPaths) {
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(10);
            auto* icon = new QLabel;
            icon->setPixmap(Icons::pixmap(Icon::folderFilled, 12, SharedColors::primaryText(), devicePixelRatioF()));
            rowLayout->addWidget(icon);
            auto* label = new ElidedLabel(path);
            label->setFont(textFont(TextStyle::callout));
            rowLayout->addWidget(label, 1);
            // The id, name and path are copied into the callback because the profile optional is
            // local to this refresh.
            const QUuid id = profile->id;
            const QString name = profile->name;
            QToolButton* remove = learnview::iconButton(Icon::trash, SharedColors::red(), 24,
                                                        QStringLiteral("Remove folder from profile"), [this, path, id, name] {
                                                            // An empty requester makes the button do nothing;
                                                            // otherwise it receives the path, the profile id and
                                                            // the profile name.
                                                            if (requestDeletion_) {
                                                                requestDeletion_(LearnDeletionRequest::profileFolder(path, id, name));
                                                            }
                                                        });
            rowLayout->addWidget(remove);
            removeButtons_.append(remove);
            attachedPaths_.append(path);
            rowsColumn->addWidget(row);
        }
        // Exactly one of the empty label and the folder rows is visible for the shown profile.
        noFolders_->setVisible(profile->sourceFolderPaths.isEmpty());
        folderRows_->setVisible(!profile->sourceFolderPaths.isEmpty());
    }
    // The tree is synced on every refresh, whether or not a profile is shown.
    refreshTree();
}

void CreativeProfilesTab::refreshTree() {
    const QSet<QString>& ticked = profilesStore_.selectedEditedFolderPaths();
    tree_->setTickedPaths(ticked);
    tree_->setNodes(store_.editedFolderTree());
    // Add needs at least one tick and an idle store; Clear only needs a tick.
    addFolders_->setEnabled(!ticked.isEmpty() && !store_.isBusy());
    clearSelection_->setEnabled(!ticked.isEmpty());
}

// True exactly when the stack shows the profile page rather than the empty state.
bool CreativeProfilesTab::showsProfile() const { return rightStack_->currentWidget() == profilePage_; }

QList<LearnProfileRow*> CreativeProfilesTab::profileRows() const {
    // Profile rows are added to this widget's layout, which makes them its direct children.
    return profileList_->findChildren<LearnProfileRow*>(Qt::FindDirectChildrenOnly);
}

QStringList CreativeProfilesTab::attachedFolderPaths() const { return attachedPaths_; }
QList<QToolButton*> CreativeProfilesTab::removeFolderButtons() const { return removeButtons_; }

} // namespace tavrin

#include "moc_CreativeProfilesTab.cpp"
