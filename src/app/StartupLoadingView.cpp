#include "app/StartupLoadingView.h"

namespace tavrin {

StartupLoadingView::StartupLoadingView(QWidget* parent)
    : BusyMessageView(kText, QStringLiteral("startup"), parent) {}

} // namespace tavrin

#include "moc_StartupLoadingView.cpp"
