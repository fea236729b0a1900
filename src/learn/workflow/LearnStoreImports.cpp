// Library imports: the folder panel, the store's side of the import job (LearnImportJob), the merge
// into `files` and the re-pairing after it.
#include "learn/workflow/LearnStore.h"

#include "core/Error.h"
#include "learn/workflow/LearnImportJob.h"

namespace tavrin {

// MARK: Import

void LearnStore::importFolders(LearnFileType fileType, const QString& prompt) {
    if (refuseUntilLoaded() || !folderChooser_) {
        return;
    }
    const QStringList folders = folderChooser_(fileType, prompt);
    if (folders.isEmpty()) {
        return;
    }
    startImport(folders, fileType);
}

void LearnStore::startImport(const QStringList& folders, LearnFileType fileType) {
    if (refuseUntilLoaded()) {
        return;
    }
    beginBusyJob();
    const quint64 filesRevision = filesRevision_;
    importJob_->start(folders, fileType, files_,
                      [this, fileType, filesRevision](async::Outcome<LearnImportJob::Outcome> outcome) {
                          finishImport(fileType, filesRevision, std::move(outcome));
                      });
}

void LearnStore::finishImport(LearnFileType fileType, quint64 filesRevision,
                              async::Outcome<LearnImportJob::Outcome> outcome) {
    if (!outcome.isSuccess()) {
        // Nothing of a failed import reaches `files`: the folders scanned before are dropped too.
        setImportProgress(std::nullopt);
        endBusyJob();
        setStatusMessage(describeException(outcome.error()));
        return;
    }
    LearnImportJob::Outcome result = std::move(outcome).value();
    if (result.total == 0) {
        setImportProgress(std::nullopt);
        endBusyJob();
        setStatusMessage(QStringLiteral("No supported %1 files were found.").arg(rawValue(fileType)));
        return;
    }
    endBusyJob();
    // The list merged in the background is current only when `files` has not changed since the
    // import started (another import may have finished meanwhile).
    std::optional<QList<LearnFileRecord>> merged;
    if (filesRevision == filesRevision_) {
        merged = std::move(result.merged);
    }
    mergeImportedFiles(result.records, std::move(merged));
    setImportProgress(LearnProgressState{result.total, result.total, QStringLiteral("Import complete")});
    setStatusMessage(QStringLiteral("Imported %1 files.").arg(result.records.size()));
}

void LearnStore::mergeImportedFiles(const QList<LearnFileRecord>& records,
                                    std::optional<QList<LearnFileRecord>> merged) {
    if (records.isEmpty()) {
        return;
    }
    setFiles(merged ? std::move(*merged) : mergedFiles(files_, records));
    persistDocument();
    repairAfterLibraryChange();
    resetInterpretationDisplay();
}

} // namespace tavrin
