/*
 * Builds one row of the folder sidebar: a disclosure chevron when the folder has sub-folders (an
 * empty spacer otherwise), then a flat button holding the folder symbol, the middle-elided name
 * and the asset count. The stores hold the state: the expanded set lives in the library store and
 * the selected folder is the asset store's search filter. Clicks write to the stores, and their
 * change signals call refreshExpansion and refreshSelection, which create or delete the nested
 * FolderTreeView and recolour the row. With a null store the row never shows as expanded or
 * selected.
 */
#include "review/FolderTreeNodeView.h"

#include "library/AssetsStore.h"
#include "library/LibraryStore.h"
#include "review/FolderTreeView.h"
#include "review/MiddleElidedLabel.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {
constexpr int kSymbolSize = 10;
}

FolderTreeNodeView::FolderTreeNodeView(AssetsStore* assetsStore, LibraryStore* libraryStore, LibraryFolderNode node,
                                       int level, QWidget* parent)
    : QWidget(parent), assetsStore_(assetsStore), libraryStore_(libraryStore), node_(std::move(node)), level_(level) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* row = new QHBoxLayout;
    // The indent grows with depth: a row at level 2 starts 2 × rowIndentPerLevel from the left.
    row->setContentsMargins(level_ * rowIndentPerLevel, 0, 0, 0);
    row->setSpacing(4);
    if (hasChildren()) {
        disclosureButton_ = new QToolButton(this);
        disclosureButton_->setAutoRaise(true);
        disclosureButton_->setFocusPolicy(Qt::NoFocus);
        disclosureButton_->setIconSize(QSize(kSymbolSize, kSymbolSize));
        disclosureButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        disclosureButton_->setAccessibleName(QStringLiteral("Expand folder"));
        connect(disclosureButton_, &QToolButton::clicked, this, &FolderTreeNodeView::toggleExpanded);
        // Both branches fill disclosureCell_, which is then given a fixed square, so names line up
        // whether or not a chevron is shown.
        disclosureCell_ = disclosureButton_;
    } else {
        disclosureCell_ = new QWidget(this);
    }
    disclosureCell_->setFixedSize(disclosureSize, disclosureSize);
    row->addWidget(disclosureCell_);

    // The whole stretch of the row, empty part included, selects the folder.
    folderButton_ = new QPushButton(this);
    folderButton_->setFlat(true);
    folderButton_->setFocusPolicy(Qt::NoFocus);
    folderButton_->setCursor(Qt::PointingHandCursor);
    folderButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    folderButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* label = new QHBoxLayout(folderButton_);
    label->setContentsMargins(0, 4, 4, 4);
    label->setSpacing(6);
    symbolLabel_ = new QLabel(folderButton_);
    symbolLabel_->setFixedSize(kSymbolSize, kSymbolSize);
    nameLabel_ = new MiddleElidedLabel(node_.name, folderButton_);
    nameLabel_->setFont(textFont(TextStyle::callout));
    nameLabel_->setToolTip(plainToolTip(node_.path));
    countLabel_ = new QLabel(QStringLiteral("(%1)").arg(node_.assetCount), folderButton_);
    countLabel_->setTextFormat(Qt::PlainText);
    countLabel_->setFont(textFont(TextStyle::caption2));
    label->addWidget(symbolLabel_);
    label->addWidget(nameLabel_, 1);
    label->addWidget(countLabel_);
    // The minimum height follows the labels' layout, so the button is never shorter than its
    // contents.
    folderButton_->setMinimumHeight(label->sizeHint().height());
    connect(folderButton_, &QPushButton::clicked, this, &FolderTreeNodeView::selectFolder);
    row->addWidget(folderButton_, 1);
    column->addLayout(row);

    if (libraryStore_) {
        connect(libraryStore_, &LibraryStore::expandedFolderPathsChanged, this, &FolderTreeNodeView::refreshExpansion);
    }
    if (assetsStore_) {
        connect(assetsStore_, &AssetsStore::searchFiltersChanged, this, &FolderTreeNodeView::refreshSelection);
    }
    // Both refreshes run here so the row matches the stores before any change signal arrives;
    // refreshExpansion may return without recolouring.
    refreshExpansion();
    refreshSelection();
}

bool FolderTreeNodeView::isExpanded() const {
    return libraryStore_ && libraryStore_->expandedFolderPaths().contains(node_.path);
}

bool FolderTreeNodeView::isSelected() const {
    return assetsStore_ && assetsStore_->searchFilters().folderPath == node_.path;
}

QString FolderTreeNodeView::chevronSymbol() const {
    if (!hasChildren()) {
        return {};
    }
    return shownExpanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

QString FolderTreeNodeView::folderSymbol() const {
    return level_ == 0 ? QStringLiteral("folder") : QStringLiteral("folder.fill");
}

QColor FolderTreeNodeView::rowColor() const {
    return isSelected() ? SharedColors::primaryText() : SharedColors::secondaryText();
}

void FolderTreeNodeView::toggleExpanded() {
    if (libraryStore_) {
        libraryStore_->setFolderExpanded(node_.path, !isExpanded());
    }
}

void FolderTreeNodeView::selectFolder() {
    if (!assetsStore_) {
        return;
    }
    LibraryFilters filters = assetsStore_->searchFilters();
    // Only folderPath changes; the other search filters already set are kept.
    filters.folderPath = node_.path;
    assetsStore_->setSearchFilters(filters);
    assetsStore_->reload(true);
}

void FolderTreeNodeView::refreshExpansion() {
    // Without sub-folders there is nothing to open, whatever the stored set says.
    const bool expanded = hasChildren() && isExpanded();
    // The second test catches a children view that is out of step with the shown flag, so the
    // early return happens only when both agree.
    if (expanded == shownExpanded_ && (childrenView_ != nullptr) == expanded) {
        return;
    }
    shownExpanded_ = expanded;
    if (expanded && childrenView_ == nullptr) {
        // Children are built one level deeper from the node given at construction; collapsing
        // deletes the view, so reopening builds it afresh and reads each sub-folder's expansion
        // from the store again.
        childrenView_ = new FolderTreeView(assetsStore_, libraryStore_, node_.children, level_ + 1, this);
        childrenView_->layout()->setContentsMargins(childrenIndent, 0, 0, 0);
        layout()->addWidget(childrenView_);
        childrenView_->show();
    } else if (!expanded && childrenView_ != nullptr) {
        delete childrenView_;
        childrenView_ = nullptr;
    }
    // The chevron follows shownExpanded_, so the icons are redrawn after every change.
    refreshSelection();
}

void FolderTreeNodeView::refreshSelection() {
    const QColor color = rowColor();
    SharedColors::setForeground(nameLabel_, color);
    SharedColors::setForeground(countLabel_, color);
    // The pixmap is rendered at the widget's device pixel ratio; level 0 uses the outline symbol,
    // deeper levels the filled one.
    symbolLabel_->setPixmap(Icons::pixmap(folderSymbol(), kSymbolSize, color, devicePixelRatioF()));
    if (disclosureButton_ != nullptr) {
        disclosureButton_->setIcon(Icons::tinted(chevronSymbol(), color));
    }
}

} // namespace tavrin

#include "moc_FolderTreeNodeView.cpp"
