#pragma once

#include <QObject>
#include <optional>

namespace tavrin {

class LearnLibraryStore;
class LearnStore;
class LearnTrainingStore;

// Keeps the Learn screen's two copies in step with the Learn store. The library copy
// (LearnLibraryStore::sync) is refreshed when the screen is shown and whenever one of its keys
// changes: the number of indexed files, the import progress's `current` (-1 without progress) or
// the sum of the four file and folder counts. The training copy takes the training progress when
// the screen is shown and whenever that progress's `current` changes (-1 without progress). Other
// changes (a progress label alone, a tree that leaves every count as it was) wait for the next key.
//
// The Learn mode view makes one beside the section stores it owns, which must outlive it, and says
// when the screen is shown. Main thread only.
class LearnSectionSync final : public QObject {
    Q_OBJECT
public:
    LearnSectionSync(LearnStore& store, LearnLibraryStore& library, LearnTrainingStore& training,
                     QObject* parent = nullptr);

    // The screen is shown: every copy is refreshed, whatever its key.
    void screenShown();

private:
    void follow(bool all);

    LearnStore& store_;
    LearnLibraryStore& library_;
    LearnTrainingStore& training_;
    std::optional<qsizetype> fileCountKey_;
    std::optional<qint64> importProgressKey_;
    std::optional<qint64> trainingProgressKey_;
    std::optional<qint64> countSumKey_;
};

} // namespace tavrin
