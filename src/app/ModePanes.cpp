#include "app/ModePanes.h"

#include "widgets/SharedColors.h"

#include <QSplitter>

namespace tavrin {

namespace {

QWidget* makePane(const ModePanes::Factory& factory, const QString& name, QWidget* parent) {
    QWidget* pane = factory ? factory(parent) : nullptr;
    if (pane == nullptr) {
        pane = new QWidget(parent);
    }
    if (pane->objectName().isEmpty()) {
        pane->setObjectName(name);
    }
    return pane;
}

void constrainWidth(QWidget* pane, int minimum, int maximum) {
    pane->setMinimumWidth(minimum);
    pane->setMaximumWidth(maximum);
}

QSplitter* makeSplitter(QWidget* parent) {
    auto* splitter = new QSplitter(Qt::Horizontal, parent);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background-color: %1; }")
                                .arg(SharedColors::white(0.08).name(QColor::HexArgb)));
    return splitter;
}

} // namespace

QWidget* makeModeContent(AppMode mode, const ModePanes& panes, QWidget* parent) {
    switch (mode) {
    case AppMode::review: {
        QSplitter* splitter = makeSplitter(parent);
        splitter->setObjectName(QStringLiteral("reviewModeContent"));
        QWidget* sidebar = makePane(panes.reviewSidebar, QStringLiteral("reviewSidebarPane"), splitter);
        QWidget* review = makePane(panes.review, QStringLiteral("reviewPane"), splitter);
        QWidget* inspector = makePane(panes.reviewInspector, QStringLiteral("reviewInspectorPane"), splitter);
        constrainWidth(sidebar, ModePanes::kSidebarMinimumWidth, ModePanes::kSidebarMaximumWidth);
        constrainWidth(inspector, ModePanes::kInspectorMinimumWidth, ModePanes::kInspectorMaximumWidth);
        splitter->addWidget(sidebar);
        splitter->addWidget(review);
        splitter->addWidget(inspector);
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        splitter->setStretchFactor(2, 0);
        splitter->setSizes({ModePanes::kSidebarIdealWidth, 10000, ModePanes::kInspectorIdealWidth});
        return splitter;
    }
    case AppMode::develop: {
        QSplitter* splitter = makeSplitter(parent);
        splitter->setObjectName(QStringLiteral("developModeContent"));
        QWidget* sidebar = makePane(panes.developSidebar, QStringLiteral("developSidebarPane"), splitter);
        QWidget* develop = makePane(panes.develop, QStringLiteral("developPane"), splitter);
        constrainWidth(sidebar, ModePanes::kSidebarMinimumWidth, ModePanes::kSidebarMaximumWidth);
        splitter->addWidget(sidebar);
        splitter->addWidget(develop);
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({ModePanes::kSidebarIdealWidth, 10000});
        return splitter;
    }
    case AppMode::learn: {
        QWidget* learn = makePane(panes.learn, QStringLiteral("learnPane"), parent);
        return learn;
    }
    }
    return new QWidget(parent);
}

} // namespace tavrin
