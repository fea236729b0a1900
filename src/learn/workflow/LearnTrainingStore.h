#pragma once

#include "learn/data/LearnDocument.h"

#include <QObject>
#include <optional>

namespace tavrin {

// The training section's copy of the Learn store's training progress; LearnSectionSync assigns it
// when the screen is shown and when the progress's `current` changes. Main thread only; every
// assignment notifies.
class LearnTrainingStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<tavrin::LearnProgressState> trainingProgress READ trainingProgress WRITE
                   setTrainingProgress NOTIFY trainingProgressChanged)

public:
    explicit LearnTrainingStore(QObject* parent = nullptr);

    const std::optional<LearnProgressState>& trainingProgress() const { return trainingProgress_; }
    void setTrainingProgress(const std::optional<LearnProgressState>& progress);

signals:
    void trainingProgressChanged();

private:
    std::optional<LearnProgressState> trainingProgress_;
};

} // namespace tavrin
