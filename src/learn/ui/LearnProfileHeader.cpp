/*
 * Builds the overview card for one profile from a snapshot: the name, the folder count, the last
 * training summary when there is one, and a row with Pair Now and Delete Profile. The labels and
 * the enabled state of Pair Now are read once at construction; nothing here updates them later.
 */
#include "learn/ui/LearnProfileHeader.h"

#include "learn/ui/LearnViewFormatting.h"
#include "learn/ui/LearnWidgets.h"
#include "learn/workflow/LearnStore.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

LearnProfileHeader::LearnProfileHeader(const LearnProfile& profile, LearnStore& store,
                                       LearnDeletionRequester requestDeletion, QWidget* parent)
    : SectionCard(QStringLiteral("Overview"), nullptr, parent) {
    QVBoxLayout* column = contentLayout();
    column->setSpacing(12);
    name_ = learnview::label(profile.name, TextStyle::title2, QFont::Bold);
    folders_ = learnview::label(learnview::countText(profile.sourceFolderPaths.size(), QStringLiteral(" edited folder")) +
                                    QStringLiteral(" attached"),
                                TextStyle::body, std::nullopt, SharedColors::secondaryText());
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(name_);
    names->addWidget(folders_);
    column->addLayout(names);
    // With an empty summary the paragraph is skipped entirely, so the buttons move up.
    if (!profile.lastTrainingSummary.isEmpty()) {
        column->addWidget(learnview::paragraph(profile.lastTrainingSummary, TextStyle::callout, SharedColors::secondaryText()));
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // The handler keeps a reference to the store, so the store must outlive the button.
    pairNow_ = learnview::button(QStringLiteral("Pair Now"), Icon::refresh, false,
                                 [&store] { store.runPairing(); });
    pairNow_->setEnabled(store.canStartPairing());
    // The id and name are copied because the profile is only a const reference, while the button's
    // handler runs later.
    const QUuid id = profile.id;
    const QString name = profile.name;
    delete_ = learnview::button(QStringLiteral("Delete Profile"), Icon::trash, false,
                                [requestDeletion = std::move(requestDeletion), id, name] {
                                    // An empty requester turns the button into a no-op.
                                    if (requestDeletion) {
                                        requestDeletion(LearnDeletionRequest::profile(id, name));
                                    }
                                });
    SharedColors::setForeground(delete_, SharedColors::red());
    buttons->addWidget(pairNow_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

} // namespace tavrin

#include "moc_LearnProfileHeader.cpp"
