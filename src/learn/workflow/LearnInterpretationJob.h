#pragma once

#include "core/Async.h"
#include "learn/data/LearnDocument.h"
#include "learn/data/LearnInterpretationResult.h"
#include "learn/data/LearnRepository.h"
#include "learn/engine/LearnInterpretationService.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace tavrin {

// The interpretation work of the Learn store: the job that interprets pairs one at a time on the
// shared worker, saving each result and stopping after the item in progress when asked; the re-run
// of one pair; and the removal of result folders, which every later interpretation waits for
// before it writes into the same folder.
//
// Main thread only. It owns the running job's stop request and the removals still running; the
// store owns the published state and hears what happened through the reports. Background work
// holds the job weakly: once it is gone (with its store) nothing is reported.
class LearnInterpretationJob final : public QObject {
    Q_OBJECT

public:
    // How a job's loop ended: stopped before an item or through all of them, and how many of its
    // pairs could not be read.
    struct LoopEnd {
        bool stopped = false;
        qint64 failedPairs = 0;
    };

    struct Reports {
        // The service's report while the index-th of `count` items runs.
        std::function<void(LearnInterpretationPhase phase, qint64 index, qint64 count, const QString& label)> progress;
        // The index-th of `count` items was interpreted and saved (a failed save is dropped).
        std::function<void(LearnInterpretationResult result, qint64 index, qint64 count)> saved;
        // The job of `itemCount` items has ended; it no longer runs.
        std::function<void(qint64 itemCount, async::Outcome<LoopEnd> end)> finished;
    };

    LearnInterpretationJob(std::shared_ptr<const LearnInterpretationServiceProviding> service,
                           std::shared_ptr<LearnRepository> repository,
                           std::function<QString(bool create)> directoryProvider, QObject* parent = nullptr);
    ~LearnInterpretationJob() override;

    void setReports(Reports reports) { reports_ = std::move(reports); }

    // Starts the job over the items (not empty); the caller makes sure no job runs.
    void start(QList<LearnInterpretationWorkItem> items);
    bool isRunning() const { return run_ != nullptr; }
    // Asks the running job to stop before its next item; false when no job runs.
    bool requestStop();

    // Interprets one item again, without progress, and saves the result before handing it over.
    void rerun(LearnInterpretationWorkItem item,
               std::function<void(async::Outcome<LearnInterpretationResult>)> finished);

    // Removes the whole interpretation folder in the background; failures are dropped.
    void removeAllFolders();
    // Removes the result's own pair folder, named as the interpretation names it: the preview path
    // stored with the result never decides what is removed.
    void removeFolderOf(const LearnInterpretationResult& result);

private:
    struct Run {
        qint64 itemCount = 0;
        bool stopRequested = false;
    };

    // File removals still running.
    QList<QFuture<void>> pendingRemovals();
    void finish(const std::shared_ptr<Run>& run, async::Outcome<LoopEnd> end);

    std::shared_ptr<const LearnInterpretationServiceProviding> service_;
    std::shared_ptr<LearnRepository> repository_;
    std::function<QString(bool)> directoryProvider_;
    Reports reports_;
    std::shared_ptr<Run> run_;
    QList<QFuture<void>> removals_;
};

} // namespace tavrin
