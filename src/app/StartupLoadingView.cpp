#include "app/StartupLoadingView.h"

#include "widgets/PlainText.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tavrin {

StartupLoadingView::StartupLoadingView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch();

    // An indeterminate indicator: a busy bar that moves until the start has ended.
    auto* indicator = new QProgressBar(this);
    indicator->setObjectName(QStringLiteral("startupProgress"));
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedWidth(176);
    layout->addWidget(indicator, 0, Qt::AlignHCenter);

    QLabel* text = makePlainLabel(kText, this);
    text->setObjectName(QStringLiteral("startupText"));
    text->setFont(textFont(TextStyle::headline));
    layout->addWidget(text, 0, Qt::AlignHCenter);

    layout->addStretch();
}

} // namespace tavrin

#include "moc_StartupLoadingView.cpp"
