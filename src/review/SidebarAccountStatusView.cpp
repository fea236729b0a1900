#include "review/SidebarAccountStatusView.h"

#include "library/AccessStore.h"
#include "library/AssetsStore.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

namespace {
constexpr int kSymbolSize = 12;

// A label row: the symbol, then the text wrapping over as many lines as it needs.
QLabel* addLabelRow(QVBoxLayout* column, QWidget* parent, const QString& symbol, const QColor& color) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* icon = new QLabel(parent);
    icon->setPixmap(Icons::pixmap(symbol, kSymbolSize, color, parent->devicePixelRatioF()));
    icon->setFixedSize(kSymbolSize, kSymbolSize);
    QLabel* text = makePlainLabel(QString(), parent);
    text->setWordWrap(true);
    text->setFont(textFont(TextStyle::callout));
    SharedColors::setForeground(text, color);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    column->addLayout(row);
    return text;
}
} // namespace

SidebarAccountStatusView::SidebarAccountStatusView(const ReviewSidebarBinding& binding, AccessStore* accessStore,
                                                   AssetsStore* assetsStore, QWidget* parent)
    : QWidget(parent), binding_(binding), accessStore_(accessStore), assetsStore_(assetsStore) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    statusText_ =
        addLabelRow(column, this, QStringLiteral("dot.circle.and.hand.point.up.left.fill"), SharedColors::secondaryText());
    accountText_ = addLabelRow(column, this, QStringLiteral("person.crop.circle"), SharedColors::primaryText());
    loadedCount_ = makePlainLabel(QString(), this);
    loadedCount_->setFont(textFont(TextStyle::caption));
    SharedColors::setForeground(loadedCount_, SharedColors::secondaryText());
    column->addWidget(loadedCount_);

    if (binding_.observeStatusMessage) {
        binding_.observeStatusMessage(this, [this] { refresh(); });
    }
    if (accessStore_) {
        connect(accessStore_, &AccessStore::accountChanged, this, &SidebarAccountStatusView::refresh);
    }
    if (assetsStore_) {
        connect(assetsStore_, &AssetsStore::visibleAssetsChanged, this, &SidebarAccountStatusView::refresh);
    }
    refresh();
}

QString SidebarAccountStatusView::accountStatusText(ConnectionStatus status) {
    QString text = rawValue(status).toLower();
    bool wordStart = true;
    for (QChar& c : text) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return text;
}

void SidebarAccountStatusView::refresh() {
    statusText_->setText(binding_.statusMessage ? binding_.statusMessage() : QString());
    accountText_->setText(
        accountStatusText(accessStore_ ? accessStore_->account().connectionStatus : ConnectionStatus::signedOut));
    const qsizetype loaded = assetsStore_ ? assetsStore_->visibleAssets().size() : 0;
    loadedCount_->setText(QStringLiteral("%1 assets loaded").arg(loaded));
}

} // namespace tavrin

#include "moc_SidebarAccountStatusView.cpp"
