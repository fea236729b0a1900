/*
 * Applies inspector edits (typed user tags, removing one user tag or one AI tag) to a single
 * asset's catalog row. Each public edit builds a change function and passes it to enqueue, which
 * wraps it with its completion, failure text and promise into an Edit and submits it to the edits_
 * lane. startEdit runs the change through the catalog's updateAsset on the waiting pool, then
 * hands the stored row to the asset-updated sink and the completion, or posts the failure text.
 * The static helpers parse, remove and merge tag lists and tag text.
 */
#include "library/InspectorStore.h"

#include "catalog/CatalogStore.h"
#include "core/Async.h"
#include "core/Error.h"

#include <algorithm>

namespace tavrin {

InspectorStore::InspectorStore(std::shared_ptr<CatalogStore> catalogStore, QObject* parent)
    : QObject(parent), catalogStore_(std::move(catalogStore)) {}

void InspectorStore::setStatusMessageSink(StatusSink sink) { statusMessageSink_ = std::move(sink); }

void InspectorStore::setAssetUpdatedSink(AssetUpdatedSink sink) { assetUpdatedSink_ = std::move(sink); }

// Splits on commas, trims each entry and drops empty ones, so "sky, , tree," gives ["sky",
// "tree"]; duplicates are kept.
QStringList InspectorStore::parseUserTags(const QString& text) {
    QStringList tags;
    for (const QString& entry : text.split(QLatin1Char(','))) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty()) {
            tags.append(trimmed);
        }
    }
    return tags;
}

// Matches are exact apart from case, against `tag` as given (not trimmed); rejoining and reparsing
// leaves every kept tag trimmed and non-empty.
QStringList InspectorStore::userTagsRemoving(const QStringList& tags, const QString& tag) {
    QStringList kept;
    for (const QString& existing : tags) {
        if (existing.compare(tag, Qt::CaseInsensitive) != 0) {
            kept.append(existing);
        }
    }
    return parseUserTags(kept.join(QStringLiteral(", ")));
}

// The state follows only whether any AI tag remains: notAnalyzed when the list is empty, analyzed
// otherwise, whatever it was before.
void InspectorStore::removeAIAnalysisTagLabel(LibraryAsset& asset, const QString& label) {
    asset.aiAnalysisTags.removeIf(
        [&](const AIAnalysisTag& existing) { return existing.label.compare(label, Qt::CaseInsensitive) == 0; });
    asset.aiAnalysisState = asset.aiAnalysisTags.isEmpty() ? AIAnalysisState::notAnalyzed : AIAnalysisState::analyzed;
}

// Tags are compared case-sensitively here. Example: seen [a, b], stored [a, b, c], edited [a, d]:
// stored keeps a (still edited) and c (new elsewhere) and drops b (removed in the edit), then d is
// appended, giving [a, c, d].
QStringList InspectorStore::mergedUserTags(const QStringList& stored, const QStringList& seen, const QStringList& edited) {
    if (stored == seen) {
        return edited;
    }
    // The stored tags changed since the edit was begun (elsewhere): the edit's own additions and
    // removals are applied to them, so neither side's new tags are lost.
    QStringList merged;
    for (const QString& tag : stored) {
        if (!seen.contains(tag) || edited.contains(tag)) {
            merged.append(tag);
        }
    }
    for (const QString& tag : edited) {
        if (!seen.contains(tag) && !merged.contains(tag)) {
            merged.append(tag);
        }
    }
    return merged;
}

// `seen` is the caller's copy of the tags; the change runs on the row the catalog holds, so
// mergedUserTags can tell edits made elsewhere from this one.
QFuture<void> InspectorStore::setUserTags(const QString& text, const LibraryAsset& asset, Completion completion) {
    return enqueue(asset.id,
                   [tags = parseUserTags(text), seen = asset.userTags](LibraryAsset& row) {
                       row.userTags = mergedUserTags(row.userTags, seen, tags);
                   },
                   std::move(completion), QStringLiteral("The tags of %1 were not saved").arg(asset.fileName));
}

QFuture<void> InspectorStore::removeUserTag(const QString& tag, const LibraryAsset& asset, Completion completion) {
    // Worked out on the current row: a removal made a moment earlier, still missing from the
    // caller's copy, stays removed.
    return enqueue(asset.id, [tag](LibraryAsset& row) { row.userTags = userTagsRemoving(row.userTags, tag); },
                   std::move(completion),
                   QStringLiteral("The tag \"%1\" was not removed from %2").arg(tag.trimmed(), asset.fileName));
}

// Works on the raw text so kept entries keep the user's spacing; entries are compared trimmed and
// without case. Removing "sky" from "Sky, tree, sky" keeps only " tree", which becomes "tree".
QString InspectorStore::userTagsTextRemoving(const QString& text, const QString& tag) {
    const QString removed = tag.trimmed();
    QStringList kept;
    for (const QString& entry : text.split(QLatin1Char(','))) {
        if (entry.trimmed().compare(removed, Qt::CaseInsensitive) != 0) {
            kept.append(entry);
        }
    }
    QString result = kept.join(QLatin1Char(','));
    // "sky, tree" without "sky" reads "tree", not " tree".
    qsizetype start = 0;
    while (start < result.size() && result.at(start).isSpace()) {
        ++start;
    }
    return result.mid(start);
}

QFuture<void> InspectorStore::removeAIAnalysisTag(const AIAnalysisTag& tag, const LibraryAsset& asset,
                                                  Completion completion) {
    return enqueue(asset.id, [label = tag.label](LibraryAsset& row) { removeAIAnalysisTagLabel(row, label); },
                   std::move(completion),
                   QStringLiteral("The AI tag \"%1\" was not removed from %2").arg(tag.label, asset.fileName));
}

QFuture<void> InspectorStore::enqueue(const QUuid& assetID, Change change, Completion completion, const QString& notDone) {
    // The promise starts at once, so the returned future stays pending until startEdit's result
    // handler finishes it.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    Edit edit{assetID, std::move(change), std::move(completion), notDone, std::move(done)};
    // The Edit is copied into the lane task; startEdit gets the lane's `finished` callback and
    // calls it once the catalog has answered.
    edits_.submit([this, edit](SerialLane::Done finished) { startEdit(edit, std::move(finished)); });
    return future;
}

void InspectorStore::startEdit(Edit edit, SerialLane::Done finished) {
    std::shared_ptr<QPromise<void>> done = edit.done;
    async::publish(
        async::waitingPool(), this,
        [catalog = catalogStore_, assetID = edit.assetID, change = std::move(edit.change)] {
            // The change is applied inside updateAsset to the row it reads, off the main thread.
            return catalog->updateAsset(assetID, change);
        },
        [completion = std::move(edit.completion), notDone = edit.notDone, done, finished = std::move(finished)](
            InspectorStore& store, WorkResult<std::optional<LibraryAsset>> stored) {
            // The next edit starts first: its outcome arrives on a later turn, after this one's.
            finished();
            // On failure only the text is posted: no asset update, no completion.
            if (!stored.isSuccess()) {
                if (store.statusMessageSink_) {
                    store.statusMessageSink_(notDone + QStringLiteral(": ") + describeException(stored.error()));
                }
            } else if (const std::optional<LibraryAsset>& asset = stored.value()) {
                if (store.assetUpdatedSink_) {
                    store.assetUpdatedSink_(*asset);
                }
                if (completion) {
                    completion();
                }
            }
            // Reached on every path, so the future finishes after a failure too.
            done->finish();
        });
}

} // namespace tavrin

#include "moc_InspectorStore.cpp"
