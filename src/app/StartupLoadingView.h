#pragma once

#include <QWidget>

namespace tavrin {

// Shown while the program starts: a busy indicator over "Starting Tavrin...", centred on the
// window background.
class StartupLoadingView final : public QWidget {
    Q_OBJECT
public:
    explicit StartupLoadingView(QWidget* parent = nullptr);

    static inline const QString kText = QStringLiteral("Starting Tavrin...");
};

} // namespace tavrin
