/*
 * Holds the catalogued photos still waiting for previews in a list, plus a set of every identifier
 * ever added so that adding an asset again is ignored even after it has been taken. Callers add
 * assets, take a batch with takeScreenFirst or a single asset with take, and return unstarted
 * assets with putBack.
 */
#include "import/PreviewQueue.h"

#include <QHash>
#include <algorithm>
#include <functional>

namespace tavrin {

void PreviewQueue::add(const QList<LibraryAsset>& assets) {
    for (const LibraryAsset& asset : assets) {
        if (!added_.contains(asset.id)) {
            added_.insert(asset.id);
            waiting_.append(asset);
        }
    }
}

std::optional<LibraryAsset> PreviewQueue::take(const QUuid& assetID) {
    const auto found = std::find_if(waiting_.cbegin(), waiting_.cend(),
                                    [&](const LibraryAsset& asset) { return asset.id == assetID; });
    if (found == waiting_.cend()) {
        return std::nullopt;
    }
    LibraryAsset asset = *found;
    waiting_.erase(found);
    return asset;
}

bool PreviewQueue::contains(const QUuid& assetID) const {
    return std::any_of(waiting_.cbegin(), waiting_.cend(), [&](const LibraryAsset& asset) { return asset.id == assetID; });
}

void PreviewQueue::putBack(const QList<LibraryAsset>& assets) {
    // Prepending in one step keeps the returned batch in its own order ahead of everything still
    // waiting; added_ is left unchanged.
    waiting_ = assets + waiting_;
}

QList<LibraryAsset> PreviewQueue::takeScreenFirst(qsizetype count, const QList<QUuid>& wanted) {
    // Maps each waiting id to its index, so each wanted id is found without rescanning the list.
    QHash<QUuid, qsizetype> places;
    places.reserve(waiting_.size());
    for (qsizetype i = 0; i < waiting_.size(); ++i) {
        places.insert(waiting_[i].id, i);
    }
    QList<qsizetype> chosen;
    QSet<qsizetype> taken;
    const auto take = [&](qsizetype place) {
        if (!taken.contains(place)) {
            taken.insert(place);
            chosen.append(place);
        }
    };
    for (const QUuid& id : wanted) {
        if (chosen.size() >= count) {
            break;
        }
        if (const auto found = places.constFind(id); found != places.cend()) {
            take(*found);
        }
    }
    // Example: waiting A,B,C,D, wanted D,X,B, count 3: D at 3 and B at 1 are taken (X is not
    // waiting), then A at 0 fills the batch, giving D,B,A.
    for (qsizetype i = 0; i < waiting_.size() && chosen.size() < count; ++i) {
        take(i);
    }
    QList<LibraryAsset> next;
    next.reserve(chosen.size());
    for (const qsizetype place : chosen) {
        next.append(waiting_[place]);
    }
    // Removing from the highest index down keeps the lower indices still to remove valid; the
    // batch was already copied in chosen order.
    std::sort(chosen.begin(), chosen.end(), std::greater<>());
    for (const qsizetype place : chosen) {
        waiting_.removeAt(place);
    }
    return next;
}

} // namespace tavrin
