/*
 * Builds the card for one pairing conflict from a snapshot of the conflict, its edited file and
 * the candidate originals. It reads no store and keeps only two widget pointers. The Ignore button
 * and the picker forward user actions to the callbacks given at construction, and either callback
 * may be empty. The picker exists only when there are candidates. Its entry 0 is a placeholder
 * that carries no item data.
 */
#include "learn/ui/LearnConflictRow.h"

#include "learn/ui/LearnViewFormatting.h"
#include "learn/ui/LearnWidgets.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

LearnConflictRow::LearnConflictRow(const LearnConflict& conflict, const std::optional<LearnFileRecord>& editedFile,
                                   const QList<LearnFileRecord>& originalFiles,
                                   std::function<void(const std::optional<QUuid>&)> onSelect,
                                   std::function<void()> onIgnore, QWidget* parent)
    : Card(CardLook{SharedColors::withOpacity(SharedColors::controlBackground(), 0.75), Qt::transparent, 12}, parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(learnview::label(conflict.title, TextStyle::subheadline, QFont::DemiBold));
    texts->addWidget(learnview::paragraph(conflict.message, TextStyle::caption, SharedColors::secondaryText()));
    top->addLayout(texts, 1);
    ignore_ = new QPushButton(QStringLiteral("Ignore"));
    ignore_->setFlat(true);
    // The callback is moved into the lambda. An empty function turns Ignore into a no-op.
    connect(ignore_, &QPushButton::clicked, this, [onIgnore = std::move(onIgnore)] {
        if (onIgnore) {
            onIgnore();
        }
    });
    top->addWidget(ignore_, 0, Qt::AlignTop);
    column->addLayout(top);

    if (editedFile) {
        column->addWidget(learnview::label(QStringLiteral("Edited: ") + editedFile->fileName, TextStyle::caption,
                                           std::nullopt, SharedColors::secondaryText()));
    }
    if (!originalFiles.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->addWidget(learnview::label(QStringLiteral("Original Candidate"), TextStyle::caption));
        picker_ = new QComboBox;
        picker_->addItem(QStringLiteral("Choose an original"));
        // Originals of the same name in different folders are told apart by their folders.
        const QStringList names = learnview::distinguishingFileNames(originalFiles);
        // names[i] labels originalFiles[i], and each entry stores that file's id as its item data.
        for (qsizetype i = 0; i < originalFiles.size(); ++i) {
            picker_->addItem(names[i], originalFiles[i].id); // combo box items are plain text
        }
        // With no selected original, the placeholder at index 0 is shown. Otherwise findData looks
        // up the stored id among the candidates.
        int current = 0;
        if (conflict.selectedRawFileID) {
            current = picker_->findData(*conflict.selectedRawFileID);
        }
        picker_->setCurrentIndex(current); // -1 when the chosen original is not listed
        // activated is emitted only for user choices and not for the setCurrentIndex above, so
        // building the row never calls onSelect.
        connect(picker_, &QComboBox::activated, this, [this, onSelect = std::move(onSelect)](int index) {
            if (!onSelect) {
                return;
            }
            const QVariant value = picker_->itemData(index);
            // The placeholder has no data, so its invalid QVariant is reported as nullopt. Any
            // other index reports that original's id.
            onSelect(value.isValid() ? std::optional<QUuid>(value.toUuid()) : std::nullopt);
        });
        row->addWidget(picker_, 1);
        column->addLayout(row);
    }
}

} // namespace tavrin

#include "moc_LearnConflictRow.cpp"
