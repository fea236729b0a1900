/*
 * Builds a metric card: a vertical column of a pre-rendered symbol tile, the value label and the
 * title label on a card background. The tile is painted once into a pixmap at construction.
 * setValue only changes the value text, which starts as 0.
 */
#include "learn/ui/LearnMetricCard.h"

#include "learn/ui/LearnWidgets.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// A rounded tile with a symbol on it.
QLabel* symbolTile(Icon symbol, const QColor& tint, int size, qreal radius, qreal devicePixelRatio) {
    // The pixmap is sized in device pixels and tagged with the ratio, so a 30-point tile on a 2x
    // screen is 60x60 pixels yet lays out as 30x30.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SharedColors::withOpacity(tint, 0.14));
    painter.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);
    const int symbolSize = 14;
    // Centres the 14-point symbol; for a 30-point tile it lands at (8, 8).
    painter.drawPixmap(QPointF((size - symbolSize) / 2.0, (size - symbolSize) / 2.0),
                       Icons::pixmap(symbol, symbolSize, tint, devicePixelRatio));
    painter.end();
    auto* tile = new QLabel;
    tile->setFixedSize(size, size);
    tile->setPixmap(pixmap);
    return tile;
}
} // namespace

LearnMetricCard::LearnMetricCard(const QString& title, Icon symbol, const QColor& tint, QWidget* parent)
    : Card(CardLook{SharedColors::withOpacity(SharedColors::controlBackground(), 0.8), SharedColors::white(0.05), 16}, parent),
      valueLabel_(learnview::label(QStringLiteral("0"), TextStyle::title3, QFont::Bold)),
      titleLabel_(learnview::label(title, TextStyle::caption, std::nullopt, SharedColors::secondaryText())) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    // The device pixel ratio used is the one the widget reports at construction time.
    column->addWidget(symbolTile(symbol, tint, 30, 10, devicePixelRatioF()));
    column->addWidget(valueLabel_);
    column->addWidget(titleLabel_);
}

void LearnMetricCard::setValue(const QString& value) { setPlainText(valueLabel_, value); }
QString LearnMetricCard::value() const { return valueLabel_->text(); }
QString LearnMetricCard::title() const { return titleLabel_->text(); }

} // namespace tavrin

#include "moc_LearnMetricCard.cpp"
