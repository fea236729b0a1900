#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>

namespace tavrin {

class SavingEditsView;
class StartupContentHost;
class WindowDoubleClickZoomView;
class WindowStartupMaximizeView;

// The main window: the start-up views until the program runs, then the root view. Its menu
// commands exist only once the program runs. It fills the screen's usable area once when first
// shown, and a double click in its top band toggles it between maximised and its previous size.
// When one of its own windows (a question, a file chooser, the settings window, the user guide)
// closes and leaves no window of the program active, it takes the activation back, so that its
// keys and shortcuts answer again without a click: not every window manager (and none at all)
// gives it back.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 1400;
    static constexpr int kMinimumHeight = 920;

    explicit MainWindow(QWidget* parent = nullptr);

    StartupContentHost* contentHost() const { return host_; }

    // A window of the program that is not the main window's child (the settings window, the
    // user guide): its closing hands the activation back as a dialog's does.
    void watchOwnWindow(QWidget* window);
    // Asked before the window closes; false keeps it open (quitting then goes on its own way,
    // once the edits are saved).
    void setCloseGuard(std::function<bool()> guard);
    // Covers the content with "Saving edits..." until the program ends; none before.
    void showSavingEdits();
    SavingEditsView* savingEditsView() const { return saving_; }

signals:
    // Each time the window's content is shown (the start runs then; it does nothing once the
    // program runs).
    void contentShown();
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void takeActivationBack();

    StartupContentHost* host_;
    WindowDoubleClickZoomView* zoom_;
    WindowStartupMaximizeView* maximize_;
    QList<QPointer<QWidget>> ownWindows_;
    std::function<bool()> closeGuard_;
    SavingEditsView* saving_ = nullptr;
};

} // namespace tavrin
