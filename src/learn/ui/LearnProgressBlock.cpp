#include "learn/ui/LearnProgressBlock.h"

#include "learn/ui/LearnWidgets.h"
#include "widgets/PlainText.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace tavrin {

LearnProgressBlock::LearnProgressBlock(bool showsLabel, QWidget* footer, QWidget* parent)
    : QWidget(parent), label_(learnview::label({}, TextStyle::callout)), bar_(new QProgressBar) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    bar_->setTextVisible(false);
    column->addWidget(label_);
    column->addWidget(bar_);
    // Only once the label has its parent: shown before, it would open as a window of its own
    // and take the activation from the main window.
    label_->setVisible(showsLabel);
    if (footer) {
        column->addWidget(footer);
    }
    setVisible(false);
}

void LearnProgressBlock::setProgress(const std::optional<LearnProgressState>& progress) {
    setVisible(progress.has_value());
    if (!progress) {
        return;
    }
    // The bar counts in ints: a total beyond that range is drawn as full scale.
    const qint64 total = std::min<qint64>(std::max<qint64>(progress->total, 1), INT_MAX);
    bar_->setRange(0, static_cast<int>(total));
    bar_->setValue(static_cast<int>(std::clamp<qint64>(progress->current, 0, total)));
    setPlainText(label_, progress->label);
}

} // namespace tavrin

#include "moc_LearnProgressBlock.cpp"
