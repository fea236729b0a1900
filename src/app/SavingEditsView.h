#pragma once

#include "app/BusyMessageView.h"

namespace tavrin {

// Shown over the main window while quitting waits for the edits still being saved, covering the
// content so that nothing more is edited meanwhile.
class SavingEditsView final : public BusyMessageView {
    Q_OBJECT
public:
    explicit SavingEditsView(QWidget* parent = nullptr);

    static inline const QString kText = QStringLiteral("Saving edits...");
};

} // namespace tavrin
