#pragma once
#include <QWidget>
namespace tavrin {
class LearnStore;
class LearnTrainingStore;
class CreativeTrainingTab : public QWidget {
    Q_OBJECT
public:
    CreativeTrainingTab(LearnStore& store, LearnTrainingStore& trainingStore, QWidget* parent = nullptr) : QWidget(parent), store_(store), trainingStore_(trainingStore) {}
private:
    LearnStore& store_;
    LearnTrainingStore& trainingStore_;
};
}
