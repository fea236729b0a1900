/*
 * Shows an empty-pane message as a centred column. Stretches above and below keep the image, the
 * wrapped title and the wrapped message in the middle of whatever height the pane has. The symbol
 * is kept in symbol_ and turned into a pixmap by refreshImage. That runs whenever the symbol
 * changes and again when the widget is shown, because the pixmap is made for the widget's device
 * pixel ratio. With no symbol, the image label hides and the column closes up.
 */
#include "widgets/EmptyStateView.h"

#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

namespace {
constexpr int kImageSize = 32;
} // namespace

// Starts with empty texts and no symbol; setContent or the individual setters fill it in later.
EmptyStateView::EmptyStateView(QWidget* parent) : EmptyStateView({}, {}, std::nullopt, parent) {}

EmptyStateView::EmptyStateView(const QString& title, const QString& message, std::optional<Icon> symbol, QWidget* parent)
    : QWidget(parent), imageLabel_(new QLabel(this)), titleLabel_(makePlainLabel(title, this)), messageLabel_(makePlainLabel(message, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(imageLabel_, 0, Qt::AlignHCenter);
    // The texts take the whole width and centre themselves: a word-wrapped label given a layout
    // alignment gets only its size hint, one line of text, and loses the rest.
    layout->addWidget(titleLabel_);
    layout->addWidget(messageLabel_);
    layout->addStretch(1);

    // The fixed 32-pixel box matches the size the pixmap is requested at, so the image never
    // stretches the column.
    imageLabel_->setFixedSize(kImageSize, kImageSize);
    imageLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFont(textFont(TextStyle::headline));
    titleLabel_->setAlignment(Qt::AlignHCenter);
    titleLabel_->setWordWrap(true);
    messageLabel_->setFont(textFont(TextStyle::callout));
    messageLabel_->setAlignment(Qt::AlignHCenter);
    messageLabel_->setWordWrap(true);
    SharedColors::setForeground(messageLabel_, SharedColors::secondaryText());
    setSymbol(symbol);
}

QString EmptyStateView::title() const { return titleLabel_->text(); }
QString EmptyStateView::message() const { return messageLabel_->text(); }

void EmptyStateView::setTitle(const QString& title) { setPlainText(titleLabel_, title); }
void EmptyStateView::setMessage(const QString& message) { setPlainText(messageLabel_, message); }

void EmptyStateView::setSymbol(std::optional<Icon> symbol) {
    symbol_ = symbol;
    refreshImage();
}

void EmptyStateView::setContent(const QString& title, const QString& message, std::optional<Icon> symbol) {
    setTitle(title);
    setMessage(message);
    setSymbol(symbol);
}

void EmptyStateView::refreshImage() {
    const QPixmap image =
        symbol_ ? Icons::pixmap(*symbol_, kImageSize, SharedColors::secondaryText(), devicePixelRatioF()) : QPixmap();
    imageLabel_->setPixmap(image);
    // A null pixmap, which is what no symbol produces, hides the label. A hidden widget takes no
    // part in the layout, so the label's 32 pixels and the 12-pixel gap after it both leave the
    // column.
    imageLabel_->setVisible(!image.isNull());
}

void EmptyStateView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The screen, and so the pixel ratio, is known for sure once shown.
    refreshImage();
}

} // namespace tavrin

#include "moc_EmptyStateView.cpp"
