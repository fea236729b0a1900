#pragma once

#include "core/SingleShotScheduler.h"

#include <QPointer>
#include <QWidget>

namespace tavrin {

// An invisible helper placed in a window: the first time it finds itself in a window, it has that
// window fill its screen's usable area, once. A size the user sets afterwards stays.
class WindowStartupMaximizeView final : public QWidget {
    Q_OBJECT
public:
    explicit WindowStartupMaximizeView(QWidget* parent = nullptr);

    // Maximises the window this view is in, unless it did so before; on a later turn of the event
    // loop, and only while the window exists and is on a screen.
    void maximizeIfNeeded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> installedWindow_;
    TimerScheduler maximize_;
};

} // namespace tavrin
