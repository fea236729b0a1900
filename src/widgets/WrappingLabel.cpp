#include "widgets/WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {
// The widest a label asks to be when nothing constrains it, in average characters.
constexpr int kPreferredCharacters = 40;
// The narrowest it agrees to be.
constexpr int kMinimumCharacters = 4;
} // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true); // the size policy says the height follows the width
    setText(text);
}

QString WrappingLabel::shownText() const {
    QString shown = text();
    // QTextLayout breaks lines only at the Unicode line separator.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

qreal WrappingLabel::layOut(QTextLayout& layout, int width) const {
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(shownText());
    layout.setFont(font());
    layout.setTextOption(option);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    if (text().isEmpty()) {
        return fontMetrics().height() + margins.top() + margins.bottom();
    }
    QTextLayout layout;
    const qreal height = layOut(layout, width - margins.left() - margins.right());
    return int(std::ceil(height)) + margins.top() + margins.bottom();
}

QSize WrappingLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    const int natural = metrics.horizontalAdvance(text().section(QLatin1Char('\n'), 0, 0)) + 1;
    const int width = std::min(natural, metrics.averageCharWidth() * kPreferredCharacters) + margins.left() +
                      margins.right();
    return QSize(width, heightForWidth(width));
}

QSize WrappingLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    const int width = fontMetrics().averageCharWidth() * kMinimumCharacters + margins.left() + margins.right();
    return QSize(width, fontMetrics().height() + margins.top() + margins.bottom());
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    const QRect area = contentsRect();
    QTextLayout layout;
    const qreal height = layOut(layout, area.width());
    qreal top = area.top();
    if (alignment() & Qt::AlignVCenter) {
        top += std::max(0.0, (area.height() - height) / 2);
    } else if (alignment() & Qt::AlignBottom) {
        top += std::max(0.0, area.height() - height);
    }
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, QPointF(area.left(), top));
}

} // namespace tavrin

#include "moc_WrappingLabel.cpp"
