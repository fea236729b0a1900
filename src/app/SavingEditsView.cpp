#include "app/SavingEditsView.h"

#include "widgets/PlainText.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tavrin {

SavingEditsView::SavingEditsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("savingEdits"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch();

    auto* indicator = new QProgressBar(this);
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedWidth(176);
    layout->addWidget(indicator, 0, Qt::AlignHCenter);

    QLabel* text = makePlainLabel(kText, this);
    text->setObjectName(QStringLiteral("savingEditsText"));
    text->setFont(textFont(TextStyle::headline));
    layout->addWidget(text, 0, Qt::AlignHCenter);

    layout->addStretch();
}

} // namespace tavrin

#include "moc_SavingEditsView.cpp"
