#pragma once

#include "catalog/LibraryFilters.h"

#include <QHash>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tavrin {

class AppStore;
class DisclosureGroup;
class RatingStarsFilterControl;
class ReviewSidebarDraft;
class SavedFiltersList;

// The content of the sidebar's "Filters" card: the draft's query and filters in the
// "Advanced Filters" group, then "Apply", "Save" (or "Update" while a preset is edited) and
// "Reset", the saved filter's name and the saved filters. Every field keeps what the user typed;
// only the buttons and the saved filter rows change the applied search.
class AdvancedFiltersForm : public QWidget {
    Q_OBJECT
public:
    using TextField = QString LibraryFilters::*;

    // The draft is a store of the composition root and outlives the form; so does the application
    // state, whose saved filters the form lists.
    AdvancedFiltersForm(ReviewSidebarDraft& draft, AppStore& appStore, QWidget* parent = nullptr);

    DisclosureGroup* advancedFiltersGroup() const { return advancedGroup_; }
    DisclosureGroup* fileInfoGroup() const { return fileInfoGroup_; }
    DisclosureGroup* metadataGroup() const { return metadataGroup_; }
    QCheckBox* pickedToggle() const { return pickedToggle_; }
    QCheckBox* rejectedToggle() const { return rejectedToggle_; }
    RatingStarsFilterControl* ratingControl() const { return ratingControl_; }
    QLineEdit* queryField() const { return queryField_; }
    // The field with this label ("Min size MB"), or null.
    QLineEdit* fieldLabelled(const QString& label) const;
    QPushButton* applyButton() const { return applyButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    QToolButton* resetButton() const { return resetButton_; }
    QLineEdit* savedFilterNameField() const { return nameField_; }
    SavedFiltersList* savedFiltersList() const { return savedFilters_; }

    // Shows the draft (fields whose text already matches are left alone, keeping the cursor).
    void refresh();

private:
    QWidget* makeField(const QString& label, QLineEdit** edit);
    QWidget* makeTextField(const QString& label, TextField member);
    QWidget* makePair(QWidget* left, QWidget* right);
    QWidget* groupContent(const QList<QWidget*>& items, int spacing);

    ReviewSidebarDraft& draft_;
    DisclosureGroup* advancedGroup_ = nullptr;
    DisclosureGroup* fileInfoGroup_ = nullptr;
    DisclosureGroup* metadataGroup_ = nullptr;
    DisclosureGroup* tagsGroup_ = nullptr;
    QCheckBox* pickedToggle_ = nullptr;
    QCheckBox* rejectedToggle_ = nullptr;
    RatingStarsFilterControl* ratingControl_ = nullptr;
    QLineEdit* queryField_ = nullptr;
    QList<QPair<TextField, QLineEdit*>> textFields_;
    QHash<QString, QLineEdit*> fieldsByLabel_;
    QPushButton* applyButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QToolButton* resetButton_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    SavedFiltersList* savedFilters_ = nullptr;
};

} // namespace tavrin
