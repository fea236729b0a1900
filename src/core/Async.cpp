#include "core/Async.h"

#include "core/Logging.h"

namespace tavrin::async {

QThreadPool& waitingPool() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QLatin1String(kApplicationIdentifier) + QStringLiteral(".waiting"));
        // Waits side by side: an import's catalog writes, the window's reloads, a repair waiting
        // for its render and a network request never queue behind one another.
        made->setMaxThreadCount(32);
        return made;
    }();
    return *pool;
}

} // namespace tavrin::async
