#pragma once

#include "widgets/SectionCard.h"

class QLabel;
class QPushButton;

namespace tavrin {

class LearnProgressBlock;
class LearnProgressCountsRow;
class LearnStore;

// The "Interpretation Process" card: the state, the remaining and total pairs, the progress of a
// run, Run or Stop, and Clear Results.
class CreativeInterpretationProcessCard : public SectionCard {
    Q_OBJECT
public:
    explicit CreativeInterpretationProcessCard(LearnStore& store, QWidget* parent = nullptr);

    void refresh();
    // Asks the running job to stop after the item in progress; nothing without a running job.
    void stopInterpretation();

    QLabel* processLabel() const { return process_; }
    QLabel* countsLabel() const { return counts_; }
    QPushButton* runButton() const { return run_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* clearButton() const { return clear_; }
    LearnProgressBlock* progressBlock() const { return progressBlock_; }

private:
    LearnStore& store_;
    QLabel* process_;
    QLabel* counts_;
    LearnProgressBlock* progressBlock_;
    LearnProgressCountsRow* countsRow_;
    QPushButton* run_;
    QPushButton* stop_;
    QPushButton* clear_;
};

} // namespace tavrin
