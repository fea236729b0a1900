#pragma once

#include "widgets/SectionCard.h"

class QHBoxLayout;
class QPushButton;

namespace tavrin {

class CreativePairingStatPill;
class LearnProgressBlock;
class LearnProgressCountsRow;
class LearnStore;

// The "Pairing Overview" card: the count pills, Re-run and Clear, and the progress of a running
// pairing.
class CreativePairingStatsCard : public SectionCard {
    Q_OBJECT
public:
    explicit CreativePairingStatsCard(LearnStore& store, QWidget* parent = nullptr);

    // Rebuilds the card from the store's workspace and progress.
    void refresh();

    QList<CreativePairingStatPill*> firstRowPills() const;
    QList<CreativePairingStatPill*> scorePills() const;
    QPushButton* rerunButton() const { return rerun_; }
    QPushButton* clearButton() const { return clear_; }
    LearnProgressBlock* progressBlock() const { return progressBlock_; }

private:
    LearnStore& store_;
    QWidget* firstRow_;
    QWidget* scoreRow_;
    QPushButton* rerun_;
    QPushButton* clear_;
    LearnProgressBlock* progressBlock_;
    LearnProgressCountsRow* countsRow_;
};

} // namespace tavrin
