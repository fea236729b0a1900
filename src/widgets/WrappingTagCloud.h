#pragma once

#include <QWidget>

namespace tavrin {

class WrappingTagLayout;

// Chips in wrapping rows, 8 apart (WrappingTagLayout): the inspector's saved and AI tags.
class WrappingTagCloud : public QWidget {
    Q_OBJECT
public:
    explicit WrappingTagCloud(QWidget* parent = nullptr);

    // Appends a chip; the cloud takes ownership.
    void addChip(QWidget* chip);
    // Removes every chip (deleted once control returns to the event loop, so a chip may clear
    // the cloud from its own remove button).
    void clearChips();
    int chipCount() const;
    QWidget* chipAt(int index) const;

    WrappingTagLayout* tagLayout() const { return layout_; }

private:
    WrappingTagLayout* layout_;
};

} // namespace tavrin
