#pragma once

#include "learn/data/LearnDocument.h"
#include "widgets/Card.h"

#include <functional>

class QLabel;

namespace tavrin {

// One profile of the list: its name and its folder, trained and trainable counts. A click selects it.
class LearnProfileRow : public Card {
    Q_OBJECT
public:
    LearnProfileRow(const LearnProfile& profile, bool isSelected, qsizetype trainedInterpretationCount,
                    qsizetype trainableInterpretationCount, std::function<void()> action, QWidget* parent = nullptr);

    bool isSelected() const { return isSelected_; }
    QStringList lines() const;
    void click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool isSelected_;
    QList<QLabel*> lines_;
    std::function<void()> action_;
};

} // namespace tavrin
