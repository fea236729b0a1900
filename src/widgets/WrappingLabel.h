#pragma once

#include <QLabel>

class QTextLayout;

namespace tavrin {

// Plain text over as many lines as it needs: it wraps at word boundaries and, where a single
// word (a path, a list of file names without blanks) is wider than the line, inside that word.
// Its minimum width is a few characters, so a long text never widens the pane that holds it;
// its height follows the width it is given.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString& text = {}, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out at the given contents width; returns its height.
    qreal layOut(QTextLayout& layout, int width) const;
    QString shownText() const;
};

} // namespace tavrin
