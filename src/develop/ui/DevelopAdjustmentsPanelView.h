#pragma once

#include "catalog/LibraryAsset.h"
#include "core/DevelopAdjustments.h"

#include <QWidget>
#include <optional>

class QToolButton;

namespace tavrin {

class DevelopAdjustmentSectionView;
class DevelopGeometrySectionView;
class DevelopStore;

// The right-hand column's adjustments: the "Develop" header with reset-all, then six cards
// (white balance, geometry, tone, presence, sharpening, noise reduction). The cards are disabled
// while adjustments load or a style profile is applied. No control takes keyboard focus, so the
// arrow keys keep reaching Develop's key catcher.
class DevelopAdjustmentsPanelView final : public QWidget {
    Q_OBJECT
public:
    explicit DevelopAdjustmentsPanelView(DevelopStore& store, QWidget* parent = nullptr);

    // The selected asset (its id and pixel size); none without a selection.
    void setAsset(const std::optional<LibraryAsset>& asset);

    // The width-to-height ratio in pixels of the crop on screen; 1 without a usable asset.
    static double currentCropAspectRatio(const std::optional<LibraryAsset>& asset, const DevelopCropRect& crop);

    QWidget& cards() { return *cards_; }
    DevelopGeometrySectionView& geometry() { return *geometry_; }
    // 0 white balance, 1 tone, 2 presence, 3 sharpening, 4 noise reduction.
    DevelopAdjustmentSectionView& section(int index) { return *sections_.at(index); }

private:
    void refresh();

    DevelopStore& store_;
    std::optional<LibraryAsset> asset_;
    QToolButton* resetAll_;
    QWidget* cards_;
    DevelopGeometrySectionView* geometry_;
    QList<DevelopAdjustmentSectionView*> sections_;
};

} // namespace tavrin
