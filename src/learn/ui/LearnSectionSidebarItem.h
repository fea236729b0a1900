#pragma once

#include "learn/ui/LearnSection.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace tavrin {

// One entry of the Learn sidebar: the section's symbol on a tile, its title and subtitle. A click
// runs the action.
class LearnSectionSidebarItem : public QWidget {
    Q_OBJECT
public:
    LearnSectionSidebarItem(LearnSection section, std::function<void()> action, QWidget* parent = nullptr);

    LearnSection section() const { return section_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    void click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refreshTile();

    LearnSection section_;
    std::function<void()> action_;
    bool isSelected_ = false;
    QLabel* tile_;
};

} // namespace tavrin
