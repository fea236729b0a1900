#pragma once

#include "learn/data/LearnDocument.h"
#include "learn/data/LearnRepository.h"

#include <QObject>
#include <memory>
#include <optional>

namespace tavrin {

// Saves whole Learn documents through the repository one at a time, in request order. Each save
// replaces the whole stored document, so only the newest snapshot matters: a snapshot requested
// while a save runs waits, and a newer request replaces the waiting one. The newest snapshot is
// therefore always the one stored last, and a burst of changes costs at most two saves.
//
// Main thread only. A failed save is dropped: the next change saves the whole document again.
// A snapshot still waiting when the queue is destroyed is handed to the repository at once, so a
// change made just before the store goes away is not lost.
class LearnDocumentSaveQueue final : public QObject {
    Q_OBJECT

public:
    explicit LearnDocumentSaveQueue(std::shared_ptr<LearnRepository> repository, QObject* parent = nullptr);
    ~LearnDocumentSaveQueue() override;

    void save(LearnDocument snapshot);

    // No save runs and none waits.
    bool isIdle() const { return !saveRunning_ && !waiting_; }
    // Saves handed to the repository so far (a replaced waiting snapshot is not counted).
    int submittedSaveCount() const { return submittedSaveCount_; }

private:
    void submit(LearnDocument snapshot);

    std::shared_ptr<LearnRepository> repository_;
    bool saveRunning_ = false;
    std::optional<LearnDocument> waiting_;
    int submittedSaveCount_ = 0;
};

} // namespace tavrin
