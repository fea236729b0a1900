#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace tavrin {

// The work the main window starts when its content is first shown.
struct LaunchWork {
    static inline const QString kPreviewReadyStatus = QStringLiteral("Preview ready");

    using Job = std::function<QFuture<void>()>;

    // Called first, before any job's first step (the Learn store's one-time load, which runs on
    // its own and is not waited for).
    std::function<void()> bootstrap;
    // Started together, in this order; each reports its own failures through its store's status
    // line. The account restore and health check, the folder tree rebuilt from the catalog, the
    // asset window loaded from its start, the one-time cache check (which only starts its scan).
    QList<Job> jobs;

    // Runs the bootstrap, starts every job, and calls `finished` on `receiver`'s thread once all
    // of them have ended, whatever their outcome; nothing once `receiver` is gone. With no jobs,
    // `finished` still comes on a later turn of the event loop.
    void run(QObject* receiver, std::function<void()> finished) const;
};

} // namespace tavrin
