#pragma once

#include "app/BusyMessageView.h"

namespace tavrin {

// Shown while the program starts.
class StartupLoadingView final : public BusyMessageView {
    Q_OBJECT
public:
    explicit StartupLoadingView(QWidget* parent = nullptr);

    static inline const QString kText = QStringLiteral("Starting Tavrin...");
};

} // namespace tavrin
