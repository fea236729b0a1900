/*
 * Centres a moving busy bar above a headline-styled label, with a stretch on each side, over the
 * palette's window colour. The object names come from `name`: for example, "start" gives
 * "startProgress" and "startText".
 */
#include "app/BusyMessageView.h"

#include "widgets/PlainText.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tavrin {

BusyMessageView::BusyMessageView(const QString& text, const QString& name, QWidget* parent)
    : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch();

    // An indeterminate indicator: a busy bar that moves until the work has ended.
    auto* indicator = new QProgressBar(this);
    indicator->setObjectName(name + QStringLiteral("Progress"));
    // A range of 0 to 0 makes QProgressBar show a moving busy indicator instead of a percentage.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedWidth(176);
    layout->addWidget(indicator, 0, Qt::AlignHCenter);

    QLabel* label = makePlainLabel(text, this);
    label->setObjectName(name + QStringLiteral("Text"));
    label->setFont(textFont(TextStyle::headline));
    layout->addWidget(label, 0, Qt::AlignHCenter);

    layout->addStretch();
}

} // namespace tavrin

#include "moc_BusyMessageView.cpp"
