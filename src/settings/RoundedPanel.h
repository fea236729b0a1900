#pragma once

#include <QWidget>

namespace tavrin {

// A plain container drawn as a rounded fill in the control background colour, outlined in white
// at 6 %: the settings cards and the guide's header and hero cards.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    explicit RoundedPanel(qreal cornerRadius, QWidget* parent = nullptr);

    qreal cornerRadius() const { return cornerRadius_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal cornerRadius_;
};

} // namespace tavrin
