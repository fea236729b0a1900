#pragma once

#include "core/SerialLane.h"
#include "learn/data/LearnDocument.h"
#include "learn/data/LearnRepository.h"

#include <QObject>
#include <exception>
#include <functional>
#include <memory>

namespace tavrin {

// Saves whole Learn documents through the repository one at a time, in request order. Each save
// replaces the whole stored document, so only the newest snapshot matters: a snapshot requested
// while a save runs waits, and a newer request replaces the waiting one. The newest snapshot is
// therefore always the one stored last, and a burst of changes costs at most two saves.
//
// Each snapshot names the repository load it was built on; the repository refuses a snapshot whose
// load is not its latest one, so a document that never saw the stored one cannot replace it.
//
// Main thread only. A failed save is reported to the failure handler (the change it carried is
// written again by the next save, which holds the whole document). A snapshot still waiting when
// the queue is destroyed is handed to the repository at once, so a change made just before the
// store goes away is not lost.
class LearnDocumentSaveQueue final : public QObject {
    Q_OBJECT

public:
    explicit LearnDocumentSaveQueue(std::shared_ptr<LearnRepository> repository, QObject* parent = nullptr);
    ~LearnDocumentSaveQueue() override;

    void save(LearnDocument snapshot, quint64 loadGeneration);
    // Called on the main thread with the failure of each save that failed.
    void setFailureHandler(std::function<void(std::exception_ptr)> handler) { failureHandler_ = std::move(handler); }

    // No save runs and none waits.
    bool isIdle() const { return !saves_.isRunning() && !saves_.hasWaiting(); }
    // Saves handed to the repository so far (a replaced waiting snapshot is not counted).
    int submittedSaveCount() const { return saves_.startedCount(); }

private:
    struct Snapshot {
        LearnDocument document;
        quint64 loadGeneration = 0;
    };

    void submit(Snapshot snapshot, SerialLane::Done done);

    std::shared_ptr<LearnRepository> repository_;
    SerialLane saves_{SerialLane::Backlog::newest};
    std::function<void(std::exception_ptr)> failureHandler_;
};

} // namespace tavrin
