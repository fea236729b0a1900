#pragma once

#include "core/DevelopAdjustments.h"
#include "develop/ui/DevelopCardFrame.h"

#include <QList>
#include <optional>

class QToolButton;
class QWidget;

namespace tavrin {

class DevelopAdjustmentRowView;
class DevelopStore;

// A card of slider rows. A titled card folds to its header with the title button; "Reset
// section" resets every field of the card, folded or not, and the debounced save carries them
// all at once.
class DevelopAdjustmentSectionView final : public DevelopCardFrame {
    Q_OBJECT
public:
    // Without a title the card has no fold and is always open.
    DevelopAdjustmentSectionView(DevelopStore& store, const QString& title, std::optional<bool> expanded,
                                 QList<DevelopAdjustmentField> fields, QWidget* parent = nullptr);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    void resetSection();
    QToolButton* titleButton() { return titleButton_; }
    QToolButton& resetSectionButton() { return *resetSection_; }
    QList<DevelopAdjustmentRowView*> rows() const { return rows_; }

private:
    void updateFold();

    DevelopStore& store_;
    QList<DevelopAdjustmentField> fields_;
    std::optional<bool> expanded_;
    QToolButton* titleButton_ = nullptr;
    QToolButton* resetSection_;
    QWidget* rowsHost_;
    QList<DevelopAdjustmentRowView*> rows_;
};

} // namespace tavrin
