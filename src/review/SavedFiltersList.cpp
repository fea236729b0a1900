/*
 * Shows the saved filter presets read from the sidebar draft under a header with their count. It
 * rebuilds its whole body each time the draft or the application settings signal a change. Each
 * refresh drops the previous body widget and makes a fresh one holding either the empty notice or
 * one SavedFilterRow per preset, whose three callbacks go straight back to the draft. rows_ and
 * emptyLabel_ describe only the current body.
 */
#include "review/SavedFiltersList.h"

#include "library/AppStore.h"
#include "library/ReviewSidebarDraft.h"
#include "review/SavedFilterRow.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

SavedFiltersList::SavedFiltersList(ReviewSidebarDraft& draft, AppStore& appStore, QWidget* parent)
    : QWidget(parent), draft_(draft) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    auto* header = new QHBoxLayout;
    headerLabel_ = makePlainLabel(QStringLiteral("Saved Filters"), this);
    headerLabel_->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    countLabel_ = makePlainLabel(QString(), this);
    SharedColors::setForeground(countLabel_, SharedColors::secondaryText());
    header->addWidget(headerLabel_);
    header->addStretch(1);
    header->addWidget(countLabel_);
    layout_->addLayout(header);

    connect(&draft_, &ReviewSidebarDraft::changed, this, &SavedFiltersList::refresh);
    connect(&appStore, &AppStore::settingsChanged, this, &SavedFiltersList::refresh);
    // The first fill happens here. Later fills come only from the two signals above.
    refresh();
}

void SavedFiltersList::refresh() {
    const QList<LibraryFilterPreset> presets = draft_.savedFilters();
    // Counts from the same list the rows are built from, so an empty list shows 0 next to the
    // notice.
    countLabel_->setText(QString::number(presets.size()));
    // Rows are rebuilt: a row's own button may have started this, so the old ones go later.
    if (body_ != nullptr) {
        // Hiding first takes the old body out of the layout's space at once, even though it is
        // deleted only on a later turn of the event loop.
        body_->hide();
        body_->deleteLater();
    }
    rows_.clear();
    emptyLabel_ = nullptr;
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (presets.isEmpty()) {
        emptyLabel_ = makePlainLabel(QStringLiteral("No saved filters yet."), body_);
        emptyLabel_->setFont(textFont(TextStyle::caption));
        SharedColors::setForeground(emptyLabel_, SharedColors::secondaryText());
        column->addWidget(emptyLabel_);
    } else {
        // Read once per refresh. With no preset being edited the optional is empty and equals no
        // id, so no row gets the tag.
        const std::optional<QUuid> editing = draft_.editingSavedFilterID();
        for (const LibraryFilterPreset& preset : presets) {
            // Each lambda captures the draft's address and its own copy of the preset, so a click
            // acts on the preset its row was built for.
            ReviewSidebarDraft* draft = &draft_;
            auto* row = new SavedFilterRow(
                preset, editing == preset.id, [draft, preset] { draft->applySavedFilter(preset); },
                [draft, preset] { draft->editSavedFilter(preset); }, [draft, preset] { draft->deleteSavedFilter(preset); },
                body_);
            column->addWidget(row);
            rows_.append(row);
        }
    }
    // The new body is appended after the header and after any old body still waiting for deletion.
    layout_->addWidget(body_);
    body_->show();
}

} // namespace tavrin

#include "moc_SavedFiltersList.cpp"
