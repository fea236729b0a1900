#pragma once

#include "review/ReviewStateAccess.h"

#include <QStringList>

namespace tavrin::test {

// The review selection as the views see it, with the selection rules of the review store kept
// simple, and a log of the operations called.
class FakeReviewState final : public ReviewStateAccess {
public:
    ReviewMode reviewMode() const override { return mode; }
    std::optional<QUuid> selectedAssetID() const override { return primary; }
    QSet<QUuid> selectedAssetIDs() const override { return selected; }
    QUuid gridScrollToken() const override { return token; }
    // Each renewal makes a fresh random token and is counted, so tests can check how many renewals
    // a move caused.
    void renewGridScrollToken() override {
        token = QUuid::createUuid();
        ++tokenRenewals;
        emit gridScrollTokenChanged();
    }
    QPointF gridScrollAnchor() const override { return anchor; }

    // Both fields are assigned before either signal fires, so a listener to either signal sees the
    // whole new selection.
    void select(const QSet<QUuid>& ids, const std::optional<QUuid>& newPrimary) {
        selected = ids;
        primary = newPrimary;
        emit selectedAssetIDsChanged();
        emit selectedAssetIDChanged();
    }
    void selectAsset(const std::optional<QUuid>& id, PreviewSelectionIntent, const QList<LibraryAsset>&) override {
        calls << QStringLiteral("selectAsset");
        anchorID = id;
        select(id ? QSet<QUuid>{*id} : QSet<QUuid>{}, id);
    }
    void extendSelection(const QUuid& id, const QList<LibraryAsset>& assets, PreviewSelectionIntent) override {
        calls << QStringLiteral("extendSelection");
        // A range starts at the last single-selection anchor and falls back to the primary when
        // there is none.
        const std::optional<QUuid> from = anchorID ? anchorID : primary;
        int a = -1;
        int b = -1;
        for (int i = 0; i < assets.size(); ++i) {
            a = from && assets[i].id == *from ? i : a;
            b = assets[i].id == id ? i : b;
        }
        // If either end is missing from the list, the call collapses to a single selection of id,
        // which becomes the new anchor.
        if (a < 0 || b < 0) {
            anchorID = id;
            select({id}, id);
            return;
        }
        QSet<QUuid> range;
        // The range covers every index between the two ends in either direction: anchor at 5 and
        // id at 2 selects indices 2 to 5, with id as primary.
        for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
            range.insert(assets[i].id);
        }
        select(range, id);
    }
    void toggleSelection(const QUuid& id, const QList<LibraryAsset>&, PreviewSelectionIntent) override {
        calls << QStringLiteral("toggleSelection");
        QSet<QUuid> ids = selected;
        // QSet::remove returns false when id was absent, so the same call either removes or adds
        // it.
        if (!ids.remove(id)) {
            ids.insert(id);
        }
        // The primary stays if it is still selected; otherwise it becomes whichever id the set
        // yields first, or none when the set is empty.
        select(ids, ids.isEmpty() ? std::nullopt : (primary && ids.contains(*primary) ? primary : *ids.begin()));
    }
    void selectAll(const QList<LibraryAsset>& assets) override {
        calls << QStringLiteral("selectAll");
        QSet<QUuid> ids;
        for (const LibraryAsset& asset : assets) {
            ids.insert(asset.id);
        }
        select(ids, assets.isEmpty() ? std::nullopt : std::optional<QUuid>(assets.first().id));
    }
    bool moveSelection(Move direction, int columns, const QList<LibraryAsset>& assets) override {
        calls << QStringLiteral("moveSelection");
        if (assets.isEmpty()) {
            return false;
        }
        // When no primary is found, the index stays 0, so a move starts from the first asset.
        int index = 0;
        for (int i = 0; i < assets.size(); ++i) {
            index = primary && assets[i].id == *primary ? i : index;
        }
        // Forcing at least one column keeps a vertical step from being zero.
        columns = std::max(1, columns);
        // Both tables are indexed by the Move value as an int, so their order must follow the Move
        // enumerators.
        const int step[] = {-1, 1, -columns, columns};
        const QPointF anchors[] = {{0, 0.5}, {1, 0.5}, {0.5, 0}, {0.5, 1}};
        anchor = anchors[static_cast<int>(direction)];
        // Clamping stops moves at the ends instead of wrapping: index 1 with a step of -4 gives
        // -3, which clamps to 0.
        index = std::clamp(index + step[static_cast<int>(direction)], 0, static_cast<int>(assets.size()) - 1);
        anchorID = assets[index].id;
        select({assets[index].id}, assets[index].id);
        return true;
    }
    void setReviewMode(ReviewMode newMode, const QList<LibraryAsset>&) override {
        calls << QStringLiteral("setReviewMode");
        // Setting the same mode is logged but emits nothing.
        if (newMode == mode) {
            return;
        }
        mode = newMode;
        if (mode == ReviewMode::grid) {
            anchor = QPointF(0.5, 0.5);
        }
        emit reviewModeChanged();
    }
    void analyzeSelection(const QList<LibraryAsset>&) override { calls << QStringLiteral("analyzeSelection"); }
    void exportSelectedAsset(const QList<LibraryAsset>&) override { calls << QStringLiteral("exportSelectedAsset"); }
    void requestDeleteSelectedAssets(const QList<LibraryAsset>&) override {
        calls << QStringLiteral("requestDeleteSelectedAssets");
    }

    ReviewMode mode = ReviewMode::grid;
    std::optional<QUuid> primary;
    // This is the range start for extendSelection; selectAsset, moveSelection and a fallback
    // extend set it.
    std::optional<QUuid> anchorID;
    QSet<QUuid> selected;
    QUuid token = QUuid::createUuid();
    int tokenRenewals = 0;
    // This is a point in unit coordinates of the card, with the centre at (0.5, 0.5); a move sets
    // it to the edge midpoint that the move headed towards.
    QPointF anchor{0.5, 0.5};
    QStringList calls;
};

} // namespace tavrin::test
