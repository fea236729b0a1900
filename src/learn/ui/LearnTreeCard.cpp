/*
 * A card for one imported folder tree of the library. It has an accent-tinted icon tile with a
 * title and subtitle, a row of folder and file count labels, a divider, and a stack that switches
 * between an empty-state view and a FolderTreeView. The constructor binds the card's file type
 * into the tree's removal callbacks, so the tree itself works with paths only. setContent replaces
 * the counts and the nodes in one call and shows the empty state when there are no nodes.
 */
#include "learn/ui/LearnTreeCard.h"

#include "learn/ui/LearnWidgets.h"
#include "widgets/EmptyStateView.h"
#include "widgets/FolderTreeView.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// Returns a layout with an 11-pixel secondary-colour icon followed by the given label; it is used
// for the count row.
QLayout* symbolLabel(Icon symbol, QLabel* text) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(symbol, 11, SharedColors::secondaryText(), text->devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(text);
    return row;
}
} // namespace

namespace {

// Every level shown, the accent's folder symbols, a trash per folder.
FolderTreeView::Options treeOptions(const QColor& accent) {
    FolderTreeView::Options options;
    options.everyLevelShown = true;
    options.indentation = 20;
    options.symbolSize = 16;
    options.symbolByLevel = false;
    options.symbolTint = accent;
    options.countInParentheses = false;
    // Remove buttons are enabled; their clicks and their disabled reasons come from the callbacks
    // set in the constructor.
    options.removeButtons = true;
    options.fitsRows = false;
    options.compact = true;
    return options;
}

} // namespace

LearnTreeCard::LearnTreeCard(const QString& title, const QString& subtitle, const QColor& accent,
                             Icon symbol, LearnFileType fileType, OnRemove onRemove,
                             RemovalReason removalReason, QWidget* parent)
    : Card(CardLook{SharedColors::withOpacity(SharedColors::controlBackground(), 0.82), SharedColors::white(0.05), 20}, parent),
      countLabel_(learnview::label({}, TextStyle::caption2, QFont::Medium, SharedColors::secondaryText())),
      fileLabel_(learnview::label({}, TextStyle::caption2, QFont::Medium, SharedColors::secondaryText())),
      stack_(new QStackedWidget),
      empty_(new EmptyStateView(QStringLiteral("Nothing imported yet"),
                                QStringLiteral("Use the import button above to add folders for this file type."),
                                Icon::folderUnknown)),
      tree_(new FolderTreeView(treeOptions(accent))) {
    // The card's file type is captured here, so the tree's path-only query becomes a (path, file
    // type) call. With no removalReason, the answer is always std::nullopt.
    tree_->setRemovalReason([removalReason = std::move(removalReason), fileType](const QString& path) {
        return removalReason ? removalReason(path, fileType) : std::nullopt;
    });
    // An empty onRemove makes a remove click do nothing.
    tree_->setOnRemove([onRemove = std::move(onRemove), fileType](const QString& path) {
        if (onRemove) {
            onRemove(path, fileType);
        }
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* tile = new QLabel;
    tile->setFixedSize(34, 34);
    tile->setAlignment(Qt::AlignCenter);
    tile->setAutoFillBackground(false);
    tile->setPixmap(Icons::pixmap(symbol, 14, accent, devicePixelRatioF()));
    // The style sheet draws the tile's rounded tint behind the pixmap. HexArgb writes the colour
    // as #AARRGGBB, so the 15% alpha survives.
    tile->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 12px;")
                            .arg(SharedColors::withOpacity(accent, 0.15).name(QColor::HexArgb)));
    header->addWidget(tile, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(learnview::label(title, TextStyle::headline));
    titles->addWidget(learnview::label(subtitle, TextStyle::caption, std::nullopt, SharedColors::secondaryText()));
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto* counts = new QHBoxLayout;
    counts->setSpacing(12);
    counts->addLayout(symbolLabel(Icon::folder, countLabel_));
    counts->addLayout(symbolLabel(Icon::document, fileLabel_));
    counts->addStretch(1);
    column->addLayout(counts);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    SharedColors::setForeground(divider, SharedColors::white(0.1));
    column->addWidget(divider);

    // Minimum heights keep the card from shrinking when the stack switches pages, and the tree is
    // capped at 440 pixels tall.
    empty_->setMinimumHeight(180);
    tree_->setMinimumHeight(240);
    tree_->setMaximumHeight(440);
    // The empty state is added first, so it is index 0 and a new card shows it until setContent
    // gets nodes.
    stack_->addWidget(empty_);
    stack_->addWidget(tree_);
    column->addWidget(stack_);
}

void LearnTreeCard::setContent(const QList<LibraryFolderNode>& nodes, const QString& countLabel,
                               const QString& fileLabel) {
    setPlainText(countLabel_, countLabel);
    setPlainText(fileLabel_, fileLabel);
    // Nodes reach the tree even when the list is empty, so no old rows remain behind the empty
    // state.
    tree_->setNodes(nodes);
    // The cast gives both branches of ?: the common type QWidget*, since EmptyStateView and
    // FolderTreeView are different types.
    stack_->setCurrentWidget(nodes.isEmpty() ? static_cast<QWidget*>(empty_) : tree_);
}

// True only after setContent received a non-empty node list.
bool LearnTreeCard::showsTree() const { return stack_->currentWidget() == tree_; }
QString LearnTreeCard::countLabel() const { return countLabel_->text(); }
QString LearnTreeCard::fileLabel() const { return fileLabel_->text(); }

} // namespace tavrin

#include "moc_LearnTreeCard.cpp"
