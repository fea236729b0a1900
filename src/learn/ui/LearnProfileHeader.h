#pragma once

#include "learn/data/LearnDocument.h"
#include "learn/ui/LearnSectionView.h"
#include "widgets/SectionCard.h"

class QLabel;
class QPushButton;

namespace tavrin {

// The "Overview" card of the shown profile: its name, how many folders feed it, its last training,
// Pair Now and Delete Profile (which only asks).
class LearnProfileHeader : public SectionCard {
    Q_OBJECT
public:
    LearnProfileHeader(const LearnProfile& profile, LearnStore& store, LearnDeletionRequester requestDeletion,
                       QWidget* parent = nullptr);

    QLabel* nameLabel() const { return name_; }
    QLabel* folderCountLabel() const { return folders_; }
    QPushButton* deleteButton() const { return delete_; }

private:
    QLabel* name_;
    QLabel* folders_;
    QPushButton* pairNow_;
    QPushButton* delete_;
};

} // namespace tavrin
