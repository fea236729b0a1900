#pragma once
#include "learn/ui/LearnFileRevealer.h"
#include <QWidget>
namespace tavrin {
class LearnStore;
class CreativeInterpretationTab : public QWidget {
    Q_OBJECT
public:
    explicit CreativeInterpretationTab(LearnStore& store, QWidget* parent = nullptr) : QWidget(parent), store_(store) {}
    void setFileRevealer(LearnFileRevealer revealer) { revealer_ = std::move(revealer); }
private:
    LearnStore& store_;
    LearnFileRevealer revealer_;
};
}
