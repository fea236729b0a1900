#pragma once

#include "core/Debouncer.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tavrin {

class EmptyStateView;
class LearnProgressBlock;
class LearnStore;
class LearnTrainingStore;

// The training section: the shown profile with its trained and trainable counts, the progress of
// a running training, and Train or Stop.
class CreativeTrainingTab : public QWidget {
    Q_OBJECT
public:
    CreativeTrainingTab(LearnStore& store, LearnTrainingStore& trainingStore, QWidget* parent = nullptr);

    // Asks the running training to stop after the photo in progress; nothing without one.
    void stopTraining();

    bool showsProfile() const;
    EmptyStateView* emptyState() const { return empty_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* trainedLabel() const { return trained_; }
    QLabel* trainableLabel() const { return trainable_; }
    LearnProgressBlock* progressBlock() const { return progressBlock_; }
    QLabel* nothingToTrainLabel() const { return nothingToTrain_; }
    QPushButton* trainButton() const { return train_; }
    QPushButton* stopButton() const { return stop_; }

private:
    void scheduleRefresh();
    void refresh();

    LearnStore& store_;
    LearnTrainingStore& trainingStore_;
    // Many store changes in one turn of the event loop make one refresh on the next.
    Debouncer<> refreshSoon_{std::chrono::milliseconds(0), PendingAction::endsWithOwner};
    QStackedWidget* stack_;
    EmptyStateView* empty_;
    QWidget* card_;
    QLabel* name_;
    QLabel* trained_;
    QLabel* trainable_;
    QLabel* date_;
    LearnProgressBlock* progressBlock_;
    QLabel* remaining_;
    QLabel* nothingToTrain_;
    QPushButton* train_;
    QPushButton* stop_;
};

} // namespace tavrin
