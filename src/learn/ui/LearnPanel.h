#pragma once

#include <QColor>
#include <QWidget>

namespace tavrin {

// A rounded background with an optional 1-pixel inner outline: the cards, tiles and rows of the
// Learn sections are drawn on it.
class LearnPanel : public QWidget {
    Q_OBJECT
public:
    LearnPanel(QColor fill, QColor border, qreal radius, QWidget* parent = nullptr);

    void setColors(const QColor& fill, const QColor& border);
    QColor fillColor() const { return fill_; }
    QColor borderColor() const { return border_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;
    qreal radius_;
};

} // namespace tavrin
