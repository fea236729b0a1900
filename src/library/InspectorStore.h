#pragma once

#include "catalog/LibraryAsset.h"
#include "core/SerialLane.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tavrin {

class CatalogStore;

// The tag edits of the Review inspector: replacing an asset's user tags from a comma-separated
// text, removing one user tag, removing one AI tag. It has no published state.
//
// Each edit is applied to the catalog's current row of the asset (found by its identifier), so an
// edit never writes an older copy of the asset back over a change made meanwhile: two chip
// removals in quick succession both stay, and a pick or an analysis result written in between is
// kept. Edits are applied in the order they were made. The stored asset then replaces its copy in
// the visible window through the asset-updated sink.
//
// Main thread only; the catalog work runs on the waiting pool.
class InspectorStore final : public QObject {
    Q_OBJECT

public:
    // Runs on the main thread after a successful save; the inspector passes one that does nothing.
    using Completion = std::function<void()>;
    // Receives the asset as stored after an edit (the composition root hands it to the assets
    // store, which replaces the window's copy).
    using AssetUpdatedSink = std::function<void(const LibraryAsset&)>;
    using StatusSink = std::function<void(const QString&)>;

    explicit InspectorStore(std::shared_ptr<CatalogStore> catalogStore, QObject* parent = nullptr);

    // Callbacks set by the composition root; absent ones are skipped.
    void setStatusMessageSink(StatusSink sink);
    void setAssetUpdatedSink(AssetUpdatedSink sink);

    // The asset's user tags become the tags parsed from `text` (see parseUserTags); nothing is
    // merged with the tags it had as `asset` shows them. When the stored tags are no longer those
    // (another window changed them), the tags the text adds and removes are applied to the stored
    // ones instead (see mergedUserTags).
    QFuture<void> setUserTags(const QString& text, const LibraryAsset& asset, Completion completion = {});
    // Removes every user tag equal to `tag` ignoring case; the kept tags are joined with ", " and
    // parsed again.
    QFuture<void> removeUserTag(const QString& tag, const LibraryAsset& asset, Completion completion = {});
    // Removes every AI tag whose label equals the tag's label ignoring case (scores are not
    // compared); the state becomes analysed when tags remain, else not analysed.
    QFuture<void> removeAIAnalysisTag(const AIAnalysisTag& tag, const LibraryAsset& asset, Completion completion = {});
    // Each returned future finishes once the outcome is on the main thread (completion called or
    // failure posted). A failed save posts what was not done and why ("The tags of IMG_1.jpg were
    // not saved: database or disk is full") and skips the completion; an asset that is no longer
    // catalogued is not written and nothing is reported.

    // Split at ",", each entry trimmed of white space and line breaks, empty entries dropped;
    // order and repeats are kept.
    static QStringList parseUserTags(const QString& text);
    // The tags without those equal to `tag` ignoring case, joined with ", " and parsed again.
    static QStringList userTagsRemoving(const QStringList& tags, const QString& tag);
    // The tag field's text without the entries equal to `tag` ignoring case (trimmed as
    // parseUserTags trims them); every other entry is kept as typed, so removing a chip does not
    // leave the tag in the field for the next save to store again.
    static QString userTagsTextRemoving(const QString& text, const QString& tag);
    // `edited` when the stored tags are still the `seen` ones the edit began from; otherwise the
    // stored tags without those the edit removed, then the ones it added.
    static QStringList mergedUserTags(const QStringList& stored, const QStringList& seen, const QStringList& edited);
    // Removes the AI tags labelled `label` (ignoring case) and sets the analysis state.
    static void removeAIAnalysisTagLabel(LibraryAsset& asset, const QString& label);

private:
    using Change = std::function<void(LibraryAsset&)>;
    struct Edit {
        QUuid assetID;
        Change change;
        Completion completion;
        // What a failure leaves undone, for its status text.
        QString notDone;
        std::shared_ptr<QPromise<void>> done;
    };

    QFuture<void> enqueue(const QUuid& assetID, Change change, Completion completion, const QString& notDone);
    void startEdit(Edit edit, SerialLane::Done finished);

    std::shared_ptr<CatalogStore> catalogStore_;
    StatusSink statusMessageSink_;
    AssetUpdatedSink assetUpdatedSink_;
    // One edit at a time, in the order they were made: two quick replacements of the tag text
    // end with the later one stored.
    SerialLane edits_{SerialLane::Backlog::every};
};

} // namespace tavrin
