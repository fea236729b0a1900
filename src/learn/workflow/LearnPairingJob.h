#pragma once

#include "core/Async.h"
#include "learn/data/LearnDocument.h"
#include "learn/engine/LearnPairingService.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace tavrin {

// The pairing run of the Learn store: pairs the library's edited files with their originals on the
// shared worker, keeping the pairs the user has decided and the identities of pairs and conflicts
// that come back, and builds the workspace the run leaves behind. The store decides when a run
// starts and publishes its workspace.
//
// Main thread only. Background work holds the job weakly: once it is gone (with its store) no
// outcome is reported.
class LearnPairingJob final : public QObject {
    Q_OBJECT

public:
    explicit LearnPairingJob(QObject* parent = nullptr);
    ~LearnPairingJob() override;

    // Pairs the files into `workspace` (or a new one) over the source folders; `finished` gets the
    // result on the main thread.
    void start(const QList<LearnFileRecord>& files, const std::optional<LearnPairingWorkspace>& workspace,
               const QStringList& sourceFolders, std::function<void(async::Outcome<LearnPairingResult>)> finished);

    // Every edited folder of the library, each once, sorted: a run pairs the library as it is now,
    // so edits imported after an earlier run are paired too.
    static QStringList editedSourceFolders(const QList<LearnFileRecord>& files);
    // The workspace, or a new one made at `now`, with the fixed identity.
    static LearnPairingWorkspace workspaceOrNew(const std::optional<LearnPairingWorkspace>& current,
                                                const QDateTime& now);
    // The workspace a finished run leaves: its pairs, conflicts and source folders, with the state
    // the rule gives.
    static LearnPairingWorkspace pairedWorkspace(const std::optional<LearnPairingWorkspace>& current,
                                                 LearnPairingResult result, const QStringList& sourceFolders,
                                                 const QDateTime& now);
    // Whether the edited file has a conflict that the user has not decided: its candidate then
    // holds only the engine's guess.
    static bool hasUnresolvedConflict(const LearnPairingWorkspace& workspace, const QUuid& editedFileID);

private:
    LearnPairingService service_;
};

} // namespace tavrin
