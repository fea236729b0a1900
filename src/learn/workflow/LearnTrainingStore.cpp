/*
 * Holds the training section's optional progress. Each assignment replaces the value and emits
 * trainingProgressChanged, even when the value is unchanged.
 */
#include "learn/workflow/LearnTrainingStore.h"

namespace tavrin {

LearnTrainingStore::LearnTrainingStore(QObject* parent) : QObject(parent) {}

void LearnTrainingStore::setTrainingProgress(const std::optional<LearnProgressState>& progress) {
    trainingProgress_ = progress;
    emit trainingProgressChanged();
}

} // namespace tavrin

#include "moc_LearnTrainingStore.cpp"
