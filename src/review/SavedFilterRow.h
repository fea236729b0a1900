#pragma once

#include "catalog/LibraryFilters.h"

#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace tavrin {

// One saved filter in the sidebar: its name (with "Editing" while the form edits it) above
// "Apply", "Edit" and "Delete", on a rounded under-page fill.
class SavedFilterRow : public QWidget {
    Q_OBJECT
public:
    SavedFilterRow(const LibraryFilterPreset& preset, bool isEditing, std::function<void()> onApply,
                   std::function<void()> onEdit, std::function<void()> onDelete, QWidget* parent = nullptr);

    const LibraryFilterPreset& preset() const { return preset_; }
    bool isEditing() const { return isEditing_; }
    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* editingLabel() const { return editingLabel_; }
    QToolButton* applyButton() const { return applyButton_; }
    QToolButton* editButton() const { return editButton_; }
    QToolButton* deleteButton() const { return deleteButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LibraryFilterPreset preset_;
    bool isEditing_;
    QLabel* nameLabel_;
    QLabel* editingLabel_ = nullptr;
    QToolButton* applyButton_;
    QToolButton* editButton_;
    QToolButton* deleteButton_;
};

} // namespace tavrin
