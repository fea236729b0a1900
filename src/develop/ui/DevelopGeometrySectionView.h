#pragma once

#include "develop/ui/DevelopCardFrame.h"

#include <QUuid>
#include <optional>

class QLabel;
class QToolButton;

namespace tavrin {

class DevelopStore;

// The "Geometry" card: the angle row with its rotate buttons, "Reset angle", and the crop and
// aspect-lock buttons. The selected asset and the ratio of the crop on screen come from the panel.
class DevelopGeometrySectionView final : public DevelopCardFrame {
    Q_OBJECT
public:
    explicit DevelopGeometrySectionView(DevelopStore& store, QWidget* parent = nullptr);

    void setSelectedAssetID(const std::optional<QUuid>& assetID);
    void setCurrentCropAspectRatio(double ratio) { currentCropAspectRatio_ = ratio; }

    QToolButton& rotateLeftButton() { return *rotateLeft_; }
    QToolButton& rotateRightButton() { return *rotateRight_; }
    QToolButton& resetAngleButton() { return *resetAngle_; }
    QToolButton& cropButton() { return *crop_; }
    QToolButton& lockButton() { return *lock_; }
    QString angleText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    DevelopStore& store_;
    std::optional<QUuid> selectedAssetID_;
    double currentCropAspectRatio_ = 1;
    QWidget* angleRow_;
    QToolButton* resetAngle_;
    QToolButton* rotateLeft_;
    QToolButton* rotateRight_;
    QLabel* angle_;
    QToolButton* crop_;
    QToolButton* lock_;
};

} // namespace tavrin
