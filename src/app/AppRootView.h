#pragma once

#include "app/LaunchWork.h"
#include "app/ModePanes.h"
#include "catalog/AppSettings.h"

#include <QWidget>

class QVBoxLayout;

namespace tavrin {

class AppModeSwitchControl;
class AppStore;

// The main window's content: the working-mode switch in the toolbar band at the top and, below
// it, the panes of the current working mode, built anew when the mode really changes (assigning
// the mode it already has changes nothing). The first time it is shown it runs the launch work,
// which ends with "Preview ready" on the status line.
class AppRootView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolbarHeight = 52;

    // The application state is the composition root's and outlives the view.
    AppRootView(AppStore& appStore, ModePanes panes, LaunchWork launch, QWidget* parent = nullptr);

    AppModeSwitchControl* modeSwitch() const { return modeSwitch_; }
    // The panes of the mode shown now.
    QWidget* modeContent() const { return modeContent_; }
    AppMode shownMode() const { return shownMode_; }
    bool launchWorkFinished() const { return launchWorkFinished_; }

signals:
    // After "Preview ready" was set.
    void launchWorkDone();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showModeContent();
    void appModeMayHaveChanged();
    void runLaunchTasks();

    AppStore& appStore_;
    ModePanes panes_;
    LaunchWork launch_;
    AppModeSwitchControl* modeSwitch_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* modeContent_ = nullptr;
    AppMode shownMode_;
    bool launchWorkStarted_ = false;
    bool launchWorkFinished_ = false;
};

} // namespace tavrin
