#pragma once

#include <QWidget>

namespace tavrin {

// Shown over the main window while quitting waits for the edits still being saved: a busy
// indicator over "Saving edits...", on the window background, covering the content so that
// nothing more is edited meanwhile.
class SavingEditsView final : public QWidget {
    Q_OBJECT
public:
    explicit SavingEditsView(QWidget* parent = nullptr);

    static inline const QString kText = QStringLiteral("Saving edits...");
};

} // namespace tavrin
