#pragma once

#include "rendering/BackgroundWorker.h"

#include <QHashFunctions>
#include <QMutex>
#include <QUuid>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tavrin {

// The kinds of cache work on one asset. A newer request makes an older pending one of the same
// kind pointless: both would write the same files, and the newer picture is the one that must
// remain.
enum class AssetWorkKind { fullDefinitionRepair, derivedImages, developRerender };

// Runs background work for one asset one item at a time, in the order it was submitted, while
// work for different assets stays parallel. Cache regenerations of an asset share its files
// (the full-definition file and its temporary name), so two of them must never overlap, and the
// newest request must be the one whose result remains. Waiting items hold no worker thread.
//
// A new item supersedes the asset's items of the same kind that have not started yet: they
// never run, the new item goes to the end of the line, and their completions are called with
// its outcome, in the order they were submitted, each exactly once. An item already running is
// never superseded.
class AssetWorkSerializer final {
public:
    static AssetWorkSerializer& shared();

    // `work` runs on the worker; `completion` runs once on the same thread with its outcome.
    // An error that escapes a completion is dropped like BackgroundWorker::submit.
    template <typename T>
    void submit(BackgroundWorker& worker, const QUuid& assetID, AssetWorkKind kind, std::function<T()> work,
                std::function<void(WorkResult<T>)> completion) {
        auto item = std::make_unique<TypedItem<T>>(kind);
        item->work = std::move(work);
        item->completions.push_back(std::move(completion));
        submitItem(worker, assetID, std::move(item));
    }

private:
    struct Item {
        explicit Item(AssetWorkKind k) : kind(k) {}
        virtual ~Item() = default;
        // Runs the work and hands its outcome to every completion.
        virtual void run() = 0;
        // Takes over the completions of an older item, ahead of its own; false when the older
        // item's outcome has another type.
        virtual bool absorb(Item& older) = 0;
        const AssetWorkKind kind;
    };

    template <typename T>
    struct TypedItem final : Item {
        using Item::Item;
        std::function<T()> work;
        std::vector<std::function<void(WorkResult<T>)>> completions;

        void run() override {
            runCatchingResult(work, [this](WorkResult<T> result) {
                for (auto& completion : completions) {
                    try {
                        completion(result);
                    } catch (...) {
                        dropEscapedError();
                    }
                }
            });
        }
        bool absorb(Item& older) override {
            auto* same = dynamic_cast<TypedItem<T>*>(&older);
            if (same == nullptr) {
                return false;
            }
            completions.insert(completions.begin(), std::make_move_iterator(same->completions.begin()),
                               std::make_move_iterator(same->completions.end()));
            same->completions.clear();
            return true;
        }
    };

    struct UuidHash {
        size_t operator()(const QUuid& id) const noexcept { return qHash(id); }
    };

    static void dropEscapedError();
    void submitItem(BackgroundWorker& worker, const QUuid& assetID, std::unique_ptr<Item> item);
    void runChain(BackgroundWorker* worker, QUuid assetID, std::shared_ptr<Item> item);

    QMutex lock_;
    // Assets with an item running, and what waits behind it.
    std::unordered_map<QUuid, std::deque<std::shared_ptr<Item>>, UuidHash> waiting_;
};

} // namespace tavrin
