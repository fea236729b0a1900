#pragma once

#include "learn/ui/LearnSection.h"

#include <QList>
#include <QWidget>

namespace tavrin {

class LearnSectionSidebarItem;

// The Learn sidebar: the "Learn" card and one item per section. Choosing an item emits
// selectionChanged; the mode view sets the selection back.
class LearnSidebarView : public QWidget {
    Q_OBJECT
public:
    explicit LearnSidebarView(QWidget* parent = nullptr);

    LearnSection selection() const { return selection_; }
    // Set by code: does not emit.
    void setSelection(LearnSection section);
    const QList<LearnSectionSidebarItem*>& items() const { return items_; }

signals:
    void selectionChanged(tavrin::LearnSection section);

private:
    LearnSection selection_ = LearnSection::library;
    QList<LearnSectionSidebarItem*> items_;
};

} // namespace tavrin
