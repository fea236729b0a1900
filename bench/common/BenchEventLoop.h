#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

namespace tavrin::bench {

// Runs the event loop until `done` holds, checking every `pollMs`. The loop sleeps between
// checks: with a time limit, processEvents does not wait for events but returns at once, and a
// busy main thread would take one of the cores the figures are measured on.
inline void spinUntil(const std::function<bool()>& done, int pollMs) {
    if (done()) {
        return;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(pollMs);
    loop.exec();
}

} // namespace tavrin::bench
