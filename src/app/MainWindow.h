#pragma once

#include <QMainWindow>

namespace tavrin {

class StartupContentHost;

// The main window: the start-up views until the program runs, then the root view. Its menu
// commands exist only once the program runs.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 1400;
    static constexpr int kMinimumHeight = 920;

    explicit MainWindow(QWidget* parent = nullptr);

    StartupContentHost* contentHost() const { return host_; }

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
};

} // namespace tavrin
