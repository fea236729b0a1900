/*
 * Builds the sidebar's filter card and keeps it and the review draft in step in both directions.
 * Every user edit (a checkbox click, a star range, a keystroke in a field) copies the draft's
 * whole LibraryFilters, changes one member and writes the copy back, so the other members are
 * kept. The draft's changed signal runs refresh, which writes the draft back into every widget.
 * makeTextField pairs each filter field with the LibraryFilters member it edits in textFields_,
 * and refresh walks that list. The constructor must build every widget and fill that list before
 * it calls refresh for the first time.
 */
#include "review/AdvancedFiltersForm.h"

#include "library/ReviewSidebarDraft.h"
#include "review/ReviewPaneStyle.h"
#include "review/SavedFiltersList.h"
#include "widgets/ButtonStyle.h"
#include "widgets/DisclosureGroup.h"
#include "widgets/PlainText.h"
#include "widgets/RatingStarsFilterControl.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// Writes only when the text differs, so a field the user is typing in keeps its cursor and
// selection. The blocker keeps setText from emitting any signal while it runs.
void showText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) {
        const QSignalBlocker blocker(edit);
        edit->setText(text);
    }
}
} // namespace

AdvancedFiltersForm::AdvancedFiltersForm(ReviewSidebarDraft& draft, AppStore& appStore, QWidget* parent)
    : QWidget(parent), draft_(draft) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    pickedToggle_ = new QCheckBox(QStringLiteral("Picked"), this);
    rejectedToggle_ = new QCheckBox(QStringLiteral("Rejected"), this);
    takeFocusByTabOnly(pickedToggle_);
    takeFocusByTabOnly(rejectedToggle_);
    // clicked comes only from the user, not from setChecked in refresh, so showing the draft never
    // writes it back.
    connect(pickedToggle_, &QCheckBox::clicked, this, [this](bool on) {
        LibraryFilters filters = draft_.draftFilters();
        filters.onlyPicked = on;
        draft_.setDraftFilters(filters);
    });
    connect(rejectedToggle_, &QCheckBox::clicked, this, [this](bool on) {
        LibraryFilters filters = draft_.draftFilters();
        filters.onlyRejected = on;
        draft_.setDraftFilters(filters);
    });
    ratingControl_ = new RatingStarsFilterControl(false, this);
    // Both bounds are written together; an empty optional is stored as it comes.
    connect(ratingControl_, &RatingStarsFilterControl::ratingRangeEdited, this,
            [this](std::optional<int> minimum, std::optional<int> maximum) {
                LibraryFilters filters = draft_.draftFilters();
                filters.minimumRating = minimum;
                filters.maximumRating = maximum;
                draft_.setDraftFilters(filters);
            });
    // makeField writes the new edit into queryField_ through the pointer. The query is not a
    // LibraryFilters member, so it is not in textFields_ and has its own draft setter.
    QWidget* query = makeField(QStringLiteral("Text search"), &queryField_);
    connect(queryField_, &QLineEdit::textEdited, this, [this](const QString& text) { draft_.setDraftQuery(text); });

    // Each makeTextField call adds one (member, edit) entry to textFields_. The order of the
    // entries does not matter, because refresh shows every entry.
    fileInfoGroup_ = new DisclosureGroup(
        QStringLiteral("File Info"),
        groupContent({makeTextField(QStringLiteral("File name"), &LibraryFilters::fileName),
                      makeTextField(QStringLiteral("Format"), &LibraryFilters::fileFormat),
                      makePair(makeTextField(QStringLiteral("Min size MB"), &LibraryFilters::minFileSizeMB),
                               makeTextField(QStringLiteral("Max size MB"), &LibraryFilters::maxFileSizeMB)),
                      makePair(makeTextField(QStringLiteral("Min width"), &LibraryFilters::minWidth),
                               makeTextField(QStringLiteral("Min height"), &LibraryFilters::minHeight))},
                     8),
        true);
    metadataGroup_ = new DisclosureGroup(
        QStringLiteral("Metadata"),
        groupContent({makeTextField(QStringLiteral("Camera make"), &LibraryFilters::cameraMake),
                      makeTextField(QStringLiteral("Camera model"), &LibraryFilters::cameraModel),
                      makeTextField(QStringLiteral("Lens"), &LibraryFilters::lens),
                      makePair(makeTextField(QStringLiteral("ISO"), &LibraryFilters::iso),
                               makeTextField(QStringLiteral("Aperture"), &LibraryFilters::aperture)),
                      makePair(makeTextField(QStringLiteral("Shutter"), &LibraryFilters::shutterSpeed),
                               makeTextField(QStringLiteral("Focal length"), &LibraryFilters::focalLength))},
                     8),
        true);
    // Created with the form as parent; groupContent's layout then moves it into the group's box.
    QLabel* tagsHint = makePlainLabel(QStringLiteral("Matches saved user tags and AI analysis tags."), this);
    tagsHint->setFont(textFont(TextStyle::caption));
    tagsHint->setWordWrap(true);
    SharedColors::setForeground(tagsHint, SharedColors::secondaryText());
    tagsGroup_ = new DisclosureGroup(
        QStringLiteral("Tags"), groupContent({makeTextField(QStringLiteral("Search tags"), &LibraryFilters::tagText), tagsHint}, 8),
        true);
    // The three inner groups are built without a parent and become children of this group's
    // content when groupContent adds them to its layout.
    advancedGroup_ = new DisclosureGroup(
        QStringLiteral("Advanced Filters"),
        groupContent({pickedToggle_, rejectedToggle_, ratingControl_, query, fileInfoGroup_, metadataGroup_, tagsGroup_},
                     10),
        false, this);
    // Every group header, the outer one included, gets the same tab-only focus as the other
    // controls.
    for (DisclosureGroup* group : {advancedGroup_, fileInfoGroup_, metadataGroup_, tagsGroup_}) {
        takeFocusByTabOnly(group->headerButton());
    }
    column->addWidget(advancedGroup_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    applyButton_ = makePaneButton(QStringLiteral("Apply"), ButtonStyle::borderedProminent, std::nullopt, this);
    saveButton_ = makePaneButton(QStringLiteral("Save"), ButtonStyle::bordered, std::nullopt, this);
    resetButton_ = new QToolButton(this);
    resetButton_->setText(QStringLiteral("Reset"));
    resetButton_->setAutoRaise(true);
    takeFocusByTabOnly(resetButton_);
    // The style's minimum button width would push the narrowest sidebar wider than its pane; the
    // save button is as wide as its longer title so that it does not jump when it changes.
    applyButton_->setMinimumWidth(applyButton_->fontMetrics().horizontalAdvance(applyButton_->text()) + 12);
    saveButton_->setMinimumWidth(saveButton_->fontMetrics().horizontalAdvance(QStringLiteral("Update")) + 12);
    resetButton_->setMinimumWidth(resetButton_->fontMetrics().horizontalAdvance(resetButton_->text()) + 8);
    buttons->addWidget(applyButton_);
    buttons->addWidget(saveButton_);
    buttons->addWidget(resetButton_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The buttons call the draft directly; what they change comes back to the form through the
    // changed signal.
    connect(applyButton_, &QPushButton::clicked, &draft_, &ReviewSidebarDraft::applyDraft);
    connect(saveButton_, &QPushButton::clicked, &draft_, &ReviewSidebarDraft::saveFilterPreset);
    connect(resetButton_, &QToolButton::clicked, &draft_, &ReviewSidebarDraft::resetDraft);

    nameField_ = new QLineEdit(this);
    nameField_->setPlaceholderText(QStringLiteral("Saved filter name"));
    column->addWidget(nameField_);
    // Whether the preset can be saved depends on the name, so the button's state is worked out
    // again after every keystroke.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        draft_.setSavedFilterName(text);
        saveButton_->setEnabled(draft_.canSaveFilterPreset());
    });

    column->addWidget(ReviewPaneStyle::makeDivider(this));

    savedFilters_ = new SavedFiltersList(draft_, appStore, this);
    column->addWidget(savedFilters_);

    // Connected before the first refresh and only once every widget and textFields_ entry that
    // refresh reads exists.
    connect(&draft_, &ReviewSidebarDraft::changed, this, &AdvancedFiltersForm::refresh);
    refresh();
}

// Labels are keys of fieldsByLabel_; an unknown label gives a null pointer. If two fields had one
// label, the one made last would be the one found.
QLineEdit* AdvancedFiltersForm::fieldLabelled(const QString& label) const { return fieldsByLabel_.value(label); }

// No widget write here emits the signal the form listens to (setChecked does not emit clicked,
// showText blocks signals), so refresh never feeds back into the draft.
void AdvancedFiltersForm::refresh() {
    const LibraryFilters& filters = draft_.draftFilters();
    pickedToggle_->setChecked(filters.onlyPicked);
    rejectedToggle_->setChecked(filters.onlyRejected);
    ratingControl_->setRange(filters.minimumRating, filters.maximumRating);
    showText(queryField_, draft_.draftQuery());
    // Reads each filter field through its member pointer, e.g. the "Lens" field shows
    // filters.lens.
    for (const auto& [member, edit] : textFields_) {
        showText(edit, filters.*member);
    }
    showText(nameField_, draft_.savedFilterName());
    // The title follows the draft's preset state on every refresh; the width set in the
    // constructor already fits either title.
    saveButton_->setText(draft_.isUpdatingPreset() ? QStringLiteral("Update") : QStringLiteral("Save"));
    saveButton_->setEnabled(draft_.canSaveFilterPreset());
}

// Shared by the query field and every filter field: writes the new edit through the out-parameter
// so the caller can use it at once, and records it under its label for fieldLabelled.
QWidget* AdvancedFiltersForm::makeField(const QString& label, QLineEdit** edit) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* title = makePlainLabel(label, box);
    title->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    SharedColors::setForeground(title, SharedColors::secondaryText());
    *edit = new QLineEdit(box);
    (*edit)->setPlaceholderText(label);
    (*edit)->setMinimumWidth(40);
    column->addWidget(title);
    column->addWidget(*edit);
    fieldsByLabel_.insert(label, *edit);
    return box;
}

// The lambda captures the member pointer by value, so each field keeps writing its own member
// after makeTextField returns.
QWidget* AdvancedFiltersForm::makeTextField(const QString& label, TextField member) {
    QLineEdit* edit = nullptr;
    QWidget* box = makeField(label, &edit);
    textFields_.append({member, edit});
    connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
        LibraryFilters filters = draft_.draftFilters();
        filters.*member = text;
        draft_.setDraftFilters(filters);
    });
    return box;
}

// Equal stretch of 1 on both sides gives each field half the row's width.
QWidget* AdvancedFiltersForm::makePair(QWidget* left, QWidget* right) {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return box;
}

// All items become children of the new box; its top margin of 8 puts space between the group's
// title and its first item.
QWidget* AdvancedFiltersForm::groupContent(const QList<QWidget*>& items, int spacing) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(spacing);
    for (QWidget* item : items) {
        column->addWidget(item);
    }
    return box;
}

} // namespace tavrin

#include "moc_AdvancedFiltersForm.cpp"
