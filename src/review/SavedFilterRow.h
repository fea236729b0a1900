#pragma once

#include "catalog/LibraryFilters.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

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
    QPushButton* applyButton() const { return applyButton_; }
    QPushButton* editButton() const { return editButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LibraryFilterPreset preset_;
    bool isEditing_;
    QLabel* nameLabel_;
    QLabel* editingLabel_ = nullptr;
    QPushButton* applyButton_;
    QPushButton* editButton_;
    QPushButton* deleteButton_;
};

} // namespace tavrin
