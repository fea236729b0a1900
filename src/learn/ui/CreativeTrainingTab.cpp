/*
 * Builds the training section as a two-page stack: an empty state when no profile is shown, and a
 * scrollable card with the profile's name, trained and trainable counts, last training date, a
 * progress block and Train and Stop buttons. The constructor connects the relevant LearnStore
 * signals and the training store's progress signal to scheduleRefresh. Signals that arrive
 * together therefore pass through the debouncer and produce a single refresh. refresh reads
 * everything from the two stores each time, so the widgets keep nothing beyond what the last
 * refresh wrote. Train calls the store directly, while Stop goes through stopTraining.
 */
#include "learn/ui/CreativeTrainingTab.h"

#include "learn/ui/LearnProfileSelection.h"
#include "learn/ui/LearnProgressBlock.h"
#include "learn/ui/LearnViewFormatting.h"
#include "learn/ui/LearnWidgets.h"
#include "learn/workflow/LearnStore.h"
#include "learn/workflow/LearnTrainingStore.h"
#include "widgets/EmptyStateView.h"
#include "widgets/PlainText.h"
#include "widgets/SectionCard.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tavrin {

CreativeTrainingTab::CreativeTrainingTab(LearnStore& store, LearnTrainingStore& trainingStore, QWidget* parent)
    : QWidget(parent), store_(store), trainingStore_(trainingStore), stack_(new QStackedWidget),
      empty_(new EmptyStateView(QStringLiteral("No profile selected"),
                                QStringLiteral("Create a style profile before training photos."), Icon::sparkles)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(stack_);
    // The empty view is page 0, and the card is added later as page 1. The refresh at the end of
    // the constructor picks the right page before the tab is first shown.
    stack_->addWidget(empty_);

    auto* content = new QWidget;
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(16, 16, 16, 16);
    auto* card = new SectionCard(QStringLiteral("Training"));
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(12);

    auto* profileRow = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(learnview::label(QStringLiteral("Profile"), TextStyle::subheadline, QFont::DemiBold));
    name_ = learnview::label({}, TextStyle::body, std::nullopt, SharedColors::secondaryText());
    trained_ = learnview::label({}, TextStyle::body, std::nullopt, SharedColors::secondaryText());
    trainable_ = learnview::label({}, TextStyle::body, std::nullopt, SharedColors::secondaryText());
    texts->addWidget(name_);
    texts->addWidget(trained_);
    texts->addWidget(trainable_);
    profileRow->addLayout(texts);
    profileRow->addStretch(1);
    date_ = learnview::label({}, TextStyle::body, std::nullopt, SharedColors::secondaryText());
    profileRow->addWidget(date_, 0, Qt::AlignTop);
    column->addLayout(profileRow);

    remaining_ = learnview::label({}, TextStyle::caption, std::nullopt, SharedColors::secondaryText());
    // remaining_ is handed to the progress block rather than added to the column itself. refresh
    // writes its text only while progress exists.
    progressBlock_ = new LearnProgressBlock(true, remaining_);
    column->addWidget(progressBlock_);

    nothingToTrain_ = learnview::paragraph(QStringLiteral("No untrained interpretation results match the profile folders yet."),
                                           TextStyle::caption, SharedColors::secondaryText());
    column->addWidget(nothingToTrain_);

    auto* buttons = new QHBoxLayout;
    train_ = learnview::button(QStringLiteral("Train Profiles"), Icon::sparkles, true,
                               [this] { store_.startTraining(); });
    stop_ = learnview::button(QStringLiteral("Stop Training"), Icon::stopCircle, true, [this] { stopTraining(); });
    // Only the Stop button's Button palette role is changed to the shared red. Train keeps the
    // default palette.
    QPalette red = stop_->palette();
    red.setColor(QPalette::Button, SharedColors::red());
    stop_->setPalette(red);
    buttons->addWidget(train_);
    buttons->addWidget(stop_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    page->addWidget(card);
    page->addStretch(1);
    card_ = learnview::scrollArea(content);
    stack_->addWidget(card_);

    const auto schedule = [this] { scheduleRefresh(); };
    // Five LearnStore signals share one scheduling lambda. Because the tab is the context object,
    // each connection ends when the tab is destroyed.
    for (auto signal : {&LearnStore::profilesChanged, &LearnStore::selectedProfileIDChanged,
                        &LearnStore::interpretationResultsChanged, &LearnStore::isTrainingChanged,
                        &LearnStore::isBusyChanged}) {
        connect(&store_, signal, this, schedule);
    }
    connect(&trainingStore_, &LearnTrainingStore::trainingProgressChanged, this, schedule);
    // Fills the widgets synchronously once, so the tab is correct before any signal fires.
    refresh();
}

void CreativeTrainingTab::stopTraining() {
    // A stop request is only sent while training runs, so pressing Stop when idle does nothing.
    if (store_.isTraining()) {
        store_.requestTrainingStop();
    }
}

// True when the card page is current, meaning the last refresh found a profile to show.
bool CreativeTrainingTab::showsProfile() const { return stack_->currentWidget() == card_; }

void CreativeTrainingTab::scheduleRefresh() {
    // Every connected signal lands here instead of calling refresh directly. Several signals
    // emitted together therefore cost one refresh.
    refreshSoon_.schedule([this] { refresh(); });
}

void CreativeTrainingTab::refresh() {
    const std::optional<LearnProfile> profile = learnview::shownProfile(store_);
    // The static_cast gives both arms of the conditional the common type QWidget*.
    stack_->setCurrentWidget(profile ? card_ : static_cast<QWidget*>(empty_));
    // Without a profile the card's labels keep their old text; they are rewritten only while the
    // card is the current page.
    if (!profile) {
        return;
    }
    // Scans every interpretation result and counts those the store reports as trained for this
    // profile. For example, 3 such results out of 10 give a trained count of 3.
    const qsizetype trained = std::count_if(
        store_.interpretationResults().begin(), store_.interpretationResults().end(),
        [&](const LearnInterpretationResult& result) { return LearnStore::isInterpretationResultTrained(result, profile->id); });
    // The trainable count is the size of a queue freshly built by the store on each refresh.
    const qsizetype queue = store_.makeTrainingQueue().size();
    setPlainText(name_, profile->name);
    setPlainText(trained_, learnview::countText(trained, QStringLiteral(" trained photo")));
    setPlainText(trainable_, learnview::countText(queue, QStringLiteral(" trainable photo")));
    // The date is hidden for a profile that was never trained. When shown, it uses the locale's
    // short date of the local time.
    date_->setVisible(profile->lastTrainedAt.has_value());
    if (profile->lastTrainedAt) {
        setPlainText(date_, QLocale().toString(profile->lastTrainedAt->toLocalTime().date(), QLocale::ShortFormat));
    }
    const std::optional<LearnProgressState>& progress = trainingStore_.trainingProgress();
    progressBlock_->setProgress(progress);
    // setProgress receives the optional as is, even when it is empty. The remaining text is only
    // rewritten while progress exists and otherwise keeps its last value.
    if (progress) {
        setPlainText(remaining_, learnview::remainingText(progress->current, progress->total));
    }
    // The hint is shown exactly when the training queue is empty.
    nothingToTrain_->setVisible(queue == 0);
    // Train and Stop are never visible together, since both follow isTraining. Train can be
    // visible yet disabled when canStartTraining is false.
    train_->setVisible(!store_.isTraining());
    stop_->setVisible(store_.isTraining());
    train_->setEnabled(store_.canStartTraining());
}

} // namespace tavrin

#include "moc_CreativeTrainingTab.cpp"
