#pragma once

#include "learn/data/LearnDocument.h"
#include "widgets/Card.h"

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;

namespace tavrin {

// One pairing conflict: its title and message as stored, "Ignore", the edited file and a picker
// of the candidate originals. A pick calls `onSelect` (none for "Choose an original").
class LearnConflictRow : public Card {
    Q_OBJECT
public:
    LearnConflictRow(const LearnConflict& conflict, const std::optional<LearnFileRecord>& editedFile,
                     const QList<LearnFileRecord>& originalFiles,
                     std::function<void(const std::optional<QUuid>&)> onSelect, std::function<void()> onIgnore,
                     QWidget* parent = nullptr);

    QPushButton* ignoreButton() const { return ignore_; }
    // The picker, or null when the conflict has no known candidate.
    QComboBox* picker() const { return picker_; }

private:
    QPushButton* ignore_;
    QComboBox* picker_ = nullptr;
};

} // namespace tavrin
