#pragma once

#include "catalog/AccountSession.h"
#include "catalog/AppSettings.h"
#include "catalog/CredentialStore.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrin {

// How the authentication service reads, stores and clears the signed-in session.
class AccountSessionStore {
public:
    virtual ~AccountSessionStore() = default;
    // The stored session with its token, or none. Never fails.
    virtual std::optional<AccountSession> loadAccountSession() = 0;
    // Stores the session; it counts for this run even when it cannot be written.
    virtual void saveAccountSession(const AccountSession& session) = 0;
    // Removes the session and its token; failures to write are not reported.
    virtual void clearAccountSession() = 0;
};

// Owns "settings.json": reads it at most once per process, keeps the last value in memory,
// writes the whole value back atomically (mode 0600), and keeps the session's token in the
// credential store, never in the file. Safe to call from any thread: every operation holds
// one lock from start to end.
//
// A file that cannot be written never fails the caller: the running application keeps the new
// value, the file keeps its previous content, and the failure reporter receives a status text.
class AppSettingsStore final : public AccountSessionStore {
public:
    // Receives a status text for the user, on the thread of the failed operation, after the
    // store's lock was released (so it may call the store again).
    using FailureReporter = std::function<void(const QString& statusText)>;

    // Without a file, "settings.json" in the application folder (created here; its failure is
    // thrown). Without a credential store, the system's (see makeSystemCredentialStore).
    explicit AppSettingsStore(std::optional<QString> filePath = std::nullopt,
                              std::shared_ptr<CredentialStore> credentials = nullptr);

    const QString& filePath() const { return filePath_; }

    // Where failures to write the file (or to keep a damaged one aside) are reported.
    void setFailureReporter(FailureReporter reporter);

    // The settings; the defaults when the file is missing or cannot be decoded. Never fails.
    AppSettings load();
    // load, normalised; written back only when normalisation changed something.
    AppSettings loadNormalized();
    // Replaces the cached value, then writes the file. A write failure is logged and reported,
    // not thrown: the running application keeps the new value. Returns whether the file was
    // written.
    bool save(const AppSettings& settings);
    // save, with the stored session in place of whatever session the value carries, so that a
    // settings change never signs the user in or out.
    bool saveKeepingSession(const AppSettings& settings);

    struct UpdateOutcome {
        // The stored settings with the change applied, as the change left them (a reset to the
        // defaults carries no session; the file keeps the stored one all the same).
        AppSettings settings;
        // Why the file could not be written; none when it was.
        std::optional<QString> failure;
    };
    // Applies `change` to the stored settings and saves them, keeping the stored session: a
    // read-modify-write, so a change never writes back an older copy of the other settings. When
    // another program changed the file since this store last read or wrote it, the file is read
    // again first.
    UpdateOutcome updateKeepingSession(const std::function<void(AppSettings&)>& change);

    std::optional<AccountSession> loadAccountSession() override;
    void saveAccountSession(const AccountSession& session) override;
    void clearAccountSession() override;

private:
    AppSettings loadLocked();
    bool saveLocked(const AppSettings& settings);
    void syncCredentialLocked(const std::optional<AccountSession>& session);
    bool writeFileLocked(const AppSettings& settings);
    void backUpDamagedFileLocked();
    // Hands the failures collected under the lock to the reporter; call without the lock.
    void reportFailures();
    // The file's identity and size and time as this store last read or wrote it.
    struct FileStamp {
        qint64 size = -1;
        qint64 modifiedNanoseconds = 0;
        quint64 inode = 0;
        bool operator==(const FileStamp&) const = default;
    };
    std::optional<FileStamp> currentFileStampLocked() const;

    QString filePath_;
    std::shared_ptr<CredentialStore> credentials_;
    std::mutex mutex_;
    std::optional<AppSettings> cachedSettings_;
    // What the credential item is known to hold (outer optional: not known yet).
    std::optional<std::optional<QString>> knownStoredToken_;
    // The file's session whose token could not be read at load (no token here). It is written
    // back unchanged, and its credential item kept, until a sign-in or sign-out replaces it.
    std::optional<AccountSession> unreadableSession_;
    // The file on disk could not be decoded; it is kept as a backup before it is first replaced.
    bool damagedFilePending_ = false;
    FailureReporter failureReporter_;
    QStringList pendingFailures_;
    // The file as last read or written here (none: there was no file).
    std::optional<FileStamp> seenFileStamp_;
    // Why the latest write of the file failed; none after one that worked.
    std::optional<QString> lastWriteFailure_;
};

} // namespace tavrin
