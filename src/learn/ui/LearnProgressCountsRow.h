#pragma once

#include <QWidget>

class QLabel;

namespace tavrin {

// The row under the progress bar of a running Learn job: "current / max(total, 1)" at the leading
// end and the rounded percentage at the trailing end.
class LearnProgressCountsRow : public QWidget {
    Q_OBJECT
public:
    explicit LearnProgressCountsRow(QWidget* parent = nullptr);

    void setProgress(qint64 current, qint64 total);

private:
    QLabel* counts_;
    QLabel* percent_;
};

} // namespace tavrin
