#pragma once

#include "learn/data/LearnDocument.h"

#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;

namespace tavrin {

// The progress of a running Learn job: its label (when shown), a bar at current out of
// max(total, 1), and a footer row of the host's own (a percentage, counts or "remaining").
// Hidden while there is no progress.
class LearnProgressBlock : public QWidget {
    Q_OBJECT
public:
    LearnProgressBlock(bool showsLabel, QWidget* footer, QWidget* parent = nullptr);

    void setProgress(const std::optional<LearnProgressState>& progress);
    QProgressBar* bar() const { return bar_; }
    QLabel* label() const { return label_; }

private:
    QLabel* label_;
    QProgressBar* bar_;
};

} // namespace tavrin
