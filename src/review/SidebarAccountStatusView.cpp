/*
 * Shows three read-only lines from three stores: the app's status message, the account's
 * connection status in title case, and how many assets are visible. refresh rewrites all three
 * texts together. The constructor calls it once, and it runs again on any of the three stores'
 * change signals.
 */
#include "review/SidebarAccountStatusView.h"

#include "library/AccessStore.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"
#include "widgets/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// The pixel size of each row's leading symbol, used both for the rendered pixmap and for the label
// that holds it.
constexpr int kSymbolSize = 12;

// A label row: the symbol, then the text wrapping over as many lines as it needs.
QLabel* addLabelRow(QVBoxLayout* column, QWidget* parent, Icon symbol, const QColor& color) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* icon = new QLabel(parent);
    // Rendered once, at the parent's device pixel ratio at build time.
    icon->setPixmap(Icons::pixmap(symbol, kSymbolSize, color, parent->devicePixelRatioF()));
    icon->setFixedSize(kSymbolSize, kSymbolSize);
    // Wraps inside the sidebar at any length: a status naming files or a report path has words
    // wider than the pane.
    auto* text = new WrappingLabel(QString(), parent);
    text->setFont(textFont(TextStyle::callout));
    SharedColors::setForeground(text, color);
    // Top alignment keeps the symbol beside the first line when the text wraps onto several.
    row->addWidget(icon, 0, Qt::AlignTop);
    // Stretch 1 gives the text all the row's width left after the symbol and spacing.
    row->addWidget(text, 1);
    column->addLayout(row);
    return text;
}
} // namespace

SidebarAccountStatusView::SidebarAccountStatusView(AppStore& appStore, AccessStore& accessStore,
                                                   AssetsStore& assetsStore, QWidget* parent)
    : QWidget(parent), appStore_(appStore), accessStore_(accessStore), assetsStore_(assetsStore) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The status row uses the secondary colour for both symbol and text, and the account row below
    // uses the primary colour.
    statusText_ =
        addLabelRow(column, this, Icon::status, SharedColors::secondaryText());
    accountText_ = addLabelRow(column, this, Icon::person, SharedColors::primaryText());
    loadedCount_ = makePlainLabel(QString(), this);
    loadedCount_->setFont(textFont(TextStyle::caption));
    SharedColors::setForeground(loadedCount_, SharedColors::secondaryText());
    column->addWidget(loadedCount_);

    connect(&appStore_, &AppStore::statusMessageChanged, this, &SidebarAccountStatusView::refresh);
    connect(&accessStore_, &AccessStore::accountChanged, this, &SidebarAccountStatusView::refresh);
    connect(&assetsStore_, &AssetsStore::visibleAssetsChanged, this, &SidebarAccountStatusView::refresh);
    refresh();
}

QString SidebarAccountStatusView::accountStatusText(ConnectionStatus status) {
    // Lowercases the whole raw value, then uppercases the first non-space character at the start
    // and after each run of whitespace. For example, "ab  cd" becomes "Ab  Cd". Spacing is kept,
    // and a value with no spaces gains only a capital first letter.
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
    statusText_->setText(appStore_.statusMessage());
    accountText_->setText(accountStatusText(accessStore_.account().connectionStatus));
    // Counts the visible assets, the same list whose change signal triggers this refresh.
    const qsizetype loaded = assetsStore_.visibleAssets().size();
    loadedCount_->setText(QStringLiteral("%1 assets loaded").arg(loaded));
}

} // namespace tavrin

#include "moc_SidebarAccountStatusView.cpp"
