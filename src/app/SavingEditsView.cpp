#include "app/SavingEditsView.h"

namespace tavrin {

SavingEditsView::SavingEditsView(QWidget* parent)
    : BusyMessageView(kText, QStringLiteral("savingEdits"), parent) {
    setObjectName(QStringLiteral("savingEdits"));
}

} // namespace tavrin

#include "moc_SavingEditsView.cpp"
