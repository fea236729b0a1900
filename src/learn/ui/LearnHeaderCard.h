#pragma once

#include "widgets/Card.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace tavrin {

class LearnLibraryStore;
class LearnProgressBlock;
class LearnStore;

// The library section's header: the two import buttons, the import progress and the Learn
// store's status line.
class LearnHeaderCard : public Card {
    Q_OBJECT
public:
    LearnHeaderCard(LearnStore& store, LearnLibraryStore& libraryStore, QWidget* parent = nullptr);

    QPushButton* importOriginalsButton() const { return importOriginals_; }
    QPushButton* importEditedButton() const { return importEdited_; }
    LearnProgressBlock* progressBlock() const { return progressBlock_; }
    QLabel* statusLabel() const { return statusLabel_; }

private:
    void refresh();

    LearnStore& store_;
    LearnLibraryStore& libraryStore_;
    QPushButton* importOriginals_;
    QPushButton* importEdited_;
    LearnProgressBlock* progressBlock_;
    QLabel* percentLabel_;
    QLabel* statusLabel_;
};

} // namespace tavrin
