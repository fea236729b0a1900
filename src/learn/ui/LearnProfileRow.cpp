/*
 * A clickable card for one profile in the list: four stacked labels (name, folder count, trained
 * and trainable photo counts) on a background and outline that differ when the row is selected. A
 * left-button release inside the card, or a call to click, runs the action. lines returns the four
 * label texts in display order.
 */
#include "learn/ui/LearnProfileRow.h"

#include "learn/ui/LearnViewFormatting.h"
#include "learn/ui/LearnWidgets.h"
#include "widgets/SharedColors.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tavrin {

LearnProfileRow::LearnProfileRow(const LearnProfile& profile, bool isSelected, qsizetype trainedInterpretationCount,
                                 qsizetype trainableInterpretationCount, std::function<void()> action, QWidget* parent)
    : Card(CardLook{isSelected ? SharedColors::underPageBackground()
                               : SharedColors::withOpacity(SharedColors::controlBackground(), 0.7),
                    isSelected ? SharedColors::withOpacity(QPalette().color(QPalette::Highlight), 0.55)
                               : SharedColors::white(0.05),
                    12},
           parent),
      isSelected_(isSelected), action_(std::move(action)) {
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(2);
    lines_ = {learnview::label(profile.name, TextStyle::subheadline, QFont::DemiBold),
              learnview::label(learnview::countText(profile.sourceFolderPaths.size(), QStringLiteral(" edited folder")),
                               TextStyle::caption, std::nullopt, SharedColors::secondaryText()),
              learnview::label(learnview::countText(trainedInterpretationCount, QStringLiteral(" trained photo")),
                               TextStyle::caption, std::nullopt, SharedColors::secondaryText()),
              learnview::label(learnview::countText(trainableInterpretationCount, QStringLiteral(" trainable photo")),
                               TextStyle::caption, std::nullopt, SharedColors::secondaryText())};
    // std::as_const keeps the range loop from detaching the shared QList.
    for (QLabel* line : std::as_const(lines_)) {
        column->addWidget(line);
    }
}

QStringList LearnProfileRow::lines() const {
    QStringList texts;
    for (const QLabel* line : lines_) {
        texts << line->text();
    }
    return texts;
}

void LearnProfileRow::click() {
    // An empty action makes a click do nothing.
    if (action_) {
        action_();
    }
}

void LearnProfileRow::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the card, so dragging out before releasing cancels the click;
    // any other release goes to Card.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        click();
        return;
    }
    Card::mouseReleaseEvent(event);
}

} // namespace tavrin

#include "moc_LearnProfileRow.cpp"
