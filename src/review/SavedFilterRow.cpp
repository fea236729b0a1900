/*
 * Builds one card for a saved filter preset: a bold, wrapping name with an optional "Editing" tag,
 * then a row of three text buttons that call the callbacks given to the constructor, all over a
 * rounded translucent fill. The row keeps its own copy of the preset and of the editing flag and
 * listens to nothing, so showing a new state takes a new row.
 */
#include "review/SavedFilterRow.h"

#include "widgets/ButtonStyle.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// Borderless: as wide as the title, so three fit in the narrowest sidebar.
QToolButton* makeBorderlessButton(const QString& title, QWidget* parent, std::function<void()> action) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px 2px; }"));
    button->setCursor(Qt::PointingHandCursor);
    takeFocusByTabOnly(button);
    // The parent is the connection's context, so a click no longer reaches the callback once the
    // row is gone. An empty callback makes the click do nothing.
    QObject::connect(button, &QToolButton::clicked, parent, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return button;
}
} // namespace

SavedFilterRow::SavedFilterRow(const LibraryFilterPreset& preset, bool isEditing, std::function<void()> onApply,
                               std::function<void()> onEdit, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), preset_(preset), isEditing_(isEditing) {
    auto* column = new QVBoxLayout(this);
    // The margins inset the labels and buttons from the edge of the rounded fill painted in
    // paintEvent.
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    auto* title = new QHBoxLayout;
    nameLabel_ = makePlainLabel(preset_.name, this);
    nameLabel_->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    nameLabel_->setWordWrap(true);
    // Stretch 1 lets the name take the spare width and wrap within it, leaving the tag at its
    // natural size.
    title->addWidget(nameLabel_, 1, Qt::AlignBaseline);
    // Only an edited preset gets the tag. Otherwise editingLabel_ stays null, which callers of
    // editingLabel() must allow for.
    if (isEditing_) {
        editingLabel_ = makePlainLabel(QStringLiteral("Editing"), this);
        editingLabel_->setFont(textFont(TextStyle::caption2));
        SharedColors::setForeground(editingLabel_, SharedColors::secondaryText());
        title->addWidget(editingLabel_, 0, Qt::AlignBaseline);
    }
    column->addLayout(title);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Each callback is moved into its own button, so every button owns exactly one action.
    applyButton_ = makeBorderlessButton(QStringLiteral("Apply"), this, std::move(onApply));
    editButton_ = makeBorderlessButton(QStringLiteral("Edit"), this, std::move(onEdit));
    deleteButton_ = makeBorderlessButton(QStringLiteral("Delete"), this, std::move(onDelete));
    // The destructive role: drawn in red.
    SharedColors::setForeground(deleteButton_, SharedColors::red());
    buttons->addWidget(applyButton_);
    buttons->addWidget(editButton_);
    buttons->addWidget(deleteButton_);
    // The trailing stretch packs the buttons to the left instead of spreading them over the row's
    // width.
    buttons->addStretch(1);
    column->addLayout(buttons);
}

void SavedFilterRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Fills the whole widget as a rounded rectangle with 12-pixel corners and no outline. The
    // child widgets draw on top of it.
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, SharedColors::withOpacity(SharedColors::underPageBackground(), 0.45));
}

} // namespace tavrin

#include "moc_SavedFilterRow.cpp"
