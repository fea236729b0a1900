#pragma once
#include <QWidget>
namespace tavrin {
class LearnStore;
class CreativePairingTab : public QWidget {
    Q_OBJECT
public:
    explicit CreativePairingTab(LearnStore& store, QWidget* parent = nullptr) : QWidget(parent), store_(store) {}
private:
    LearnStore& store_;
};
}
