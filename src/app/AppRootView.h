#pragma once

#include "app/RootViewBindings.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tavrin {

class AppModeSwitchControl;

// The main window's content: the working-mode switch in the toolbar band at the top and, below
// it, the panes of the current working mode. The first time it is shown it runs the launch work,
// which ends with "Preview ready" on the status line. A real change of the working mode or of the
// review sub-mode has the stores react and stores both as the start-up modes; assigning the value
// a field already has changes nothing.
class AppRootView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolbarHeight = 52;

    explicit AppRootView(RootViewBindings bindings, QWidget* parent = nullptr);

    AppModeSwitchControl* modeSwitch() const { return modeSwitch_; }
    // The panes of the mode shown now.
    QWidget* modeContent() const { return modeContent_; }
    AppMode shownMode() const { return shownMode_; }
    bool launchWorkStarted() const { return launchWorkStarted_; }
    bool launchWorkFinished() const { return launchWorkFinished_; }

signals:
    // After "Preview ready" was set.
    void launchWorkDone();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showModeContent();
    void appModeMayHaveChanged();
    void reviewModeMayHaveChanged();
    void rememberStartupModes();
    void runLaunchTasks();
    ReviewMode currentReviewMode() const;

    RootViewBindings bindings_;
    QPointer<AppStore> store_;
    AppModeSwitchControl* modeSwitch_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* modeContent_ = nullptr;
    AppMode shownMode_;
    AppMode lastAppMode_;
    ReviewMode lastReviewMode_;
    bool launchWorkStarted_ = false;
    bool launchWorkFinished_ = false;
};

} // namespace tavrin
