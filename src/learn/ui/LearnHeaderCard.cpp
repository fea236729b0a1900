/*
 * Builds the library header card: a title and explanation, two import buttons, an import progress
 * block and a status line. Both buttons call LearnStore::importFolders and differ in the file type
 * and caption string they pass. refresh reads everything from the two stores. The busy flag
 * disables both imports, the library store's import progress drives the progress block, and the
 * store's status message fills the status line. refresh runs once at construction and on each of
 * three signals, directly and without debouncing.
 */
#include "learn/ui/LearnHeaderCard.h"

#include "learn/ui/LearnProgressBlock.h"
#include "learn/ui/LearnViewFormatting.h"
#include "learn/ui/LearnWidgets.h"
#include "learn/workflow/LearnLibraryStore.h"
#include "learn/workflow/LearnStore.h"
#include "widgets/Card.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

LearnHeaderCard::LearnHeaderCard(LearnStore& store, LearnLibraryStore& libraryStore, QWidget* parent)
    : Card(CardLook{SharedColors::underPageBackground(), SharedColors::white(0.07), 22,
                    SharedColors::withOpacity(SharedColors::controlBackground(), 0.88)},
           parent),
      store_(store), libraryStore_(libraryStore) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(learnview::label(QStringLiteral("Creative Library"), TextStyle::title2, QFont::Bold));
    titles->addWidget(learnview::paragraph(
        QStringLiteral("Import original photos and edited exports separately. Tavrin keeps both kinds in one shared "
                       "library and shows them as compact folder trees."),
        TextStyle::callout, SharedColors::secondaryText()));
    column->addLayout(titles);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    importOriginals_ = learnview::button(QStringLiteral("Import Original Photos"), Icon::trayImport,
                                         true, [this] {
                                             store_.importFolders(LearnFileType::original, QStringLiteral("Import Originals"));
                                         });
    importEdited_ = learnview::button(QStringLiteral("Import Edited Photos"), Icon::photoOnPhoto, false,
                                      [this] {
                                          store_.importFolders(LearnFileType::edited, QStringLiteral("Import Edited Photos"));
                                      });
    buttons->addWidget(importOriginals_);
    buttons->addWidget(importEdited_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    percentLabel_ = learnview::label({}, TextStyle::caption2, QFont::DemiBold, SharedColors::secondaryText());
    progressBlock_ = new LearnProgressBlock(true, percentLabel_);
    column->addWidget(progressBlock_);

    statusLabel_ = learnview::paragraph({}, TextStyle::caption, SharedColors::secondaryText());
    column->addWidget(statusLabel_);

    // Each signal calls refresh immediately. With the card as context, the connections end when
    // the card is destroyed.
    connect(&store_, &LearnStore::isBusyChanged, this, &LearnHeaderCard::refresh);
    connect(&store_, &LearnStore::statusMessageChanged, this, &LearnHeaderCard::refresh);
    connect(&libraryStore_, &LearnLibraryStore::importProgressChanged, this, &LearnHeaderCard::refresh);
    refresh();
}

void LearnHeaderCard::refresh() {
    // Neither import can start for as long as isBusy is true.
    importOriginals_->setEnabled(!store_.isBusy());
    importEdited_->setEnabled(!store_.isBusy());
    const std::optional<LearnProgressState>& progress = libraryStore_.importProgress();
    progressBlock_->setProgress(progress);
    // The percent label is written only while progress exists. Between imports it keeps its last
    // text, while setProgress gets the empty optional.
    if (progress) {
        setPlainText(percentLabel_, learnview::truncatedPercentText(progress->current, progress->total));
    }
    // An empty status message clears the line.
    setPlainText(statusLabel_, store_.statusMessage());
}

} // namespace tavrin

#include "moc_LearnHeaderCard.cpp"
