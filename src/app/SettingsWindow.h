#pragma once

#include <QWidget>

namespace tavrin {

class StartupContentHost;

// The settings window: the start-up views until the program runs (it starts nothing itself),
// then the settings view.
class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 760;
    static constexpr int kMinimumHeight = 720;

    explicit SettingsWindow(QWidget* parent = nullptr);

    StartupContentHost* contentHost() const { return host_; }

private:
    StartupContentHost* host_;
};

} // namespace tavrin
