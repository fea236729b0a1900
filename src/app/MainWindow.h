#pragma once

#include <QMainWindow>

namespace tavrin {

class StartupContentHost;
class WindowDoubleClickZoomView;
class WindowStartupMaximizeView;

// The main window: the start-up views until the program runs, then the root view. Its menu
// commands exist only once the program runs. It fills the screen's usable area once when first
// shown, and a double click in its top band toggles it between maximised and its previous size.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 1400;
    static constexpr int kMinimumHeight = 920;

    explicit MainWindow(QWidget* parent = nullptr);

    StartupContentHost* contentHost() const { return host_; }
    WindowDoubleClickZoomView* doubleClickZoom() const { return zoom_; }

signals:
    // Each time the window's content is shown (the start runs then; it does nothing once the
    // program runs).
    void contentShown();
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    StartupContentHost* host_;
    WindowDoubleClickZoomView* zoom_;
    WindowStartupMaximizeView* maximize_;
};

} // namespace tavrin
