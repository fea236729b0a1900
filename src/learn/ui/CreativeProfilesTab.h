#pragma once
#include "learn/ui/LearnSectionView.h"
namespace tavrin {
class CreativeProfilesTab : public QWidget {
    Q_OBJECT
public:
    CreativeProfilesTab(LearnStore& store, LearnLibraryStore&, LearnProfilesStore& profilesStore, LearnDeletionRequester, QWidget* parent = nullptr) : QWidget(parent), store_(store), profilesStore_(profilesStore) {}
private:
    LearnStore& store_;
    LearnProfilesStore& profilesStore_;
};
}
