#include "learn/ui/LearnHeaderCard.h"

#include "learn/ui/LearnProgressBlock.h"
#include "learn/ui/LearnViewFormatting.h"
#include "learn/ui/LearnWidgets.h"
#include "learn/workflow/LearnLibraryStore.h"
#include "learn/workflow/LearnStore.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

LearnHeaderCard::LearnHeaderCard(LearnStore& store, LearnLibraryStore& libraryStore, QWidget* parent)
    : QWidget(parent), store_(store), libraryStore_(libraryStore) {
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
    importOriginals_ = learnview::button(QStringLiteral("Import Original Photos"), QStringLiteral("tray.and.arrow.down"),
                                         true, [this] {
                                             store_.importFolders(LearnFileType::original, QStringLiteral("Import Originals"));
                                         });
    importEdited_ = learnview::button(QStringLiteral("Import Edited Photos"), QStringLiteral("photo.on.rectangle"), false,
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

    connect(&store_, &LearnStore::isBusyChanged, this, &LearnHeaderCard::refresh);
    connect(&store_, &LearnStore::statusMessageChanged, this, &LearnHeaderCard::refresh);
    connect(&libraryStore_, &LearnLibraryStore::importProgressChanged, this, &LearnHeaderCard::refresh);
    refresh();
}

void LearnHeaderCard::refresh() {
    importOriginals_->setEnabled(!store_.isBusy());
    importEdited_->setEnabled(!store_.isBusy());
    const std::optional<LearnProgressState>& progress = libraryStore_.importProgress();
    progressBlock_->setProgress(progress);
    if (progress) {
        setPlainText(percentLabel_, learnview::truncatedPercentText(progress->current, progress->total));
    }
    setPlainText(statusLabel_, store_.statusMessage());
}

void LearnHeaderCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(frame.topLeft(), frame.bottomRight());
    gradient.setColorAt(0, SharedColors::underPageBackground());
    gradient.setColorAt(1, SharedColors::withOpacity(SharedColors::controlBackground(), 0.88));
    painter.setBrush(gradient);
    painter.setPen(QPen(SharedColors::white(0.07), 1));
    painter.drawRoundedRect(frame, 21.5, 21.5);
}

} // namespace tavrin

#include "moc_LearnHeaderCard.cpp"
