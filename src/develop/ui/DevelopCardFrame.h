#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tavrin {

// The rounded card every group of the adjustments panel sits on: a vertical stack with spacing 8,
// padded by 10, on a faint white fill with a faint outline.
class DevelopCardFrame : public QWidget {
    Q_OBJECT
public:
    explicit DevelopCardFrame(QWidget* parent = nullptr);

    QVBoxLayout* stack() { return stack_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* stack_;
};

} // namespace tavrin
