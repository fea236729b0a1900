#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLocalServer;

namespace tavrin {

// One running program per data folder. Two programs over one catalog would each write what they
// hold in memory over the other's changes, so the first holds a lock beside the catalog for as
// long as it runs, and a later start asks it, over a local socket beside the lock, to bring its
// window to the front instead of starting a second time.

inline constexpr int kDataFolderInUseCode = 6;

// The data folder's lock: "tavrin.lock" in the folder, locked (flock) while this object lives.
// The system drops the lock when the process ends in any way, a kill included, so no stale lock
// ever keeps a later start out.
class DataFolderLock {
public:
    // Takes the lock; throws an Error of domain "TavrinApp", code 6, naming the folder when
    // another program (or another environment of this one) holds it, and the file system's error
    // when the lock file cannot be made.
    static std::shared_ptr<DataFolderLock> acquire(const QString& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    const QString& folder() const { return folder_; }

    // Whether some program holds the folder's lock now. Never fails (a folder that cannot be
    // read counts as free: the start will say what is wrong).
    static bool isHeld(const QString& folder);

    // Where the running program may listen, in the order it tries them: "tavrin.socket" in the
    // folder, then a name made from the folder's path in the temporary folder ($TMPDIR), then the
    // same name in /tmp. A later start tries them in the same order. Paths too long for a local
    // socket are in the list; fitsLocalSocket tells them apart.
    static QStringList socketPaths(const QString& folder);
    // Whether a local socket can have this path (its address holds 107 bytes).
    static bool fitsLocalSocket(const QString& path);

private:
    DataFolderLock(QString folder, int descriptor);

    QString folder_;
    int descriptor_;
};

// Listens for later starts over the same data folder and calls `show` for each, at the first of
// the folder's socket paths where it can. Each path it cannot use is named in the log with the
// reason, and so is the end result when it can use none (a later start then cannot reach this
// window). Main thread.
class RunningInstanceServer final : public QObject {
    Q_OBJECT
public:
    RunningInstanceServer(const QString& folder, std::function<void()> show, QObject* parent = nullptr);
    ~RunningInstanceServer() override;

    bool isListening() const;
    // Where it listens; empty when nowhere.
    QString socketPath() const;

private:
    void accept();

    QLocalServer* server_;
    std::function<void()> show_;
};

// Asks the program running over the folder to show its main window; whether one answered within
// the time given (for all of the folder's socket paths together).
bool askRunningInstanceToShow(const QString& folder, int timeoutMs = 3000);

} // namespace tavrin
