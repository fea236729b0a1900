#pragma once

#include "catalog/AppSettings.h"
#include "catalog/LibraryAsset.h"
#include "import/PreviewWarmup.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QUuid>
#include <optional>

namespace tavrin {

// What the review views read of the review selection and which of its operations they call.
// The review store answers it through a thin forwarding adapter; tests hand in a plain fake.
// Every operation takes the list the view shows (the assets store's window).
class ReviewStateAccess : public QObject {
    Q_OBJECT
public:
    enum class Move { left, right, up, down };

    using QObject::QObject;

    virtual ReviewMode reviewMode() const = 0;
    virtual std::optional<QUuid> selectedAssetID() const = 0;
    virtual QSet<QUuid> selectedAssetIDs() const = 0;
    // A new value asks the grid to bring the primary selection into view.
    virtual QUuid gridScrollToken() const = 0;
    virtual void renewGridScrollToken() = 0;
    // Where the grid aligns a cell it has not laid out yet, as a unit point (0.5, 0.5 = centre).
    virtual QPointF gridScrollAnchor() const = 0;

    virtual void selectAsset(const std::optional<QUuid>& assetID, PreviewSelectionIntent intent,
                             const QList<LibraryAsset>& assets) = 0;
    virtual void extendSelection(const QUuid& assetID, const QList<LibraryAsset>& assets,
                                 PreviewSelectionIntent intent) = 0;
    virtual void toggleSelection(const QUuid& assetID, const QList<LibraryAsset>& assets,
                                 PreviewSelectionIntent intent) = 0;
    virtual void selectAll(const QList<LibraryAsset>& assets) = 0;
    // False, changing nothing, for an empty list.
    virtual bool moveSelection(Move direction, int columnCount, const QList<LibraryAsset>& assets) = 0;
    virtual void setReviewMode(ReviewMode mode, const QList<LibraryAsset>& assets) = 0;
    virtual void analyzeSelection(const QList<LibraryAsset>& assets) = 0;
    virtual void exportSelectedAsset(const QList<LibraryAsset>& assets) = 0;
    virtual void requestDeleteSelectedAssets(const QList<LibraryAsset>& assets) = 0;

signals:
    void reviewModeChanged();
    void selectedAssetIDChanged();
    void selectedAssetIDsChanged();
    void gridScrollTokenChanged();
};

} // namespace tavrin
