/*
 * Builds the guide window: a horizontal splitter with a scrolling sidebar on the left and the
 * detail view on the right, and keeps both in step with selectedSection_. Each row's clicked
 * signal goes to selectSection, which sets every row's selected state, points the detail at the
 * section and emits selectedSectionChanged. The rows are stored in section order, so a row can be
 * looked up by its section's enum value.
 */
#include "settings/UserGuideView.h"

#include "settings/GuideBadge.h"
#include "settings/ScrollPage.h"
#include "settings/UserGuideDetailView.h"
#include "settings/UserGuideSidebarRow.h"
#include "widgets/Card.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// `over` laid on `under` at an opacity.
QColor blended(const QColor& under, const QColor& over, double opacity) {
    // Each channel is a weighted mean rounded to the nearest integer: under 200 and over 100 at
    // 0.35 give 200 × 0.65 + 100 × 0.35 = 165. Alpha is not mixed, so the result is opaque.
    const auto mix = [opacity](int a, int b) { return static_cast<int>(a * (1 - opacity) + b * opacity + 0.5); };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()), mix(under.blue(), over.blue()));
}

void setBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // Auto-fill with the Window role makes the widget paint the palette colour behind its children
    // instead of showing its parent through.
    widget->setBackgroundRole(QPalette::Window);
    widget->setAutoFillBackground(true);
}

} // namespace

UserGuideView::UserGuideView(QWidget* parent) : QWidget(parent), splitter_(new QSplitter(Qt::Horizontal, this)) {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setBackground(this, SharedColors::windowBackground());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    // selectedSection_ already holds its initial value here, so the rows built in makeSidebar and
    // the detail view start on the same section.
    sidebar_ = makeSidebar();
    detail_ = new UserGuideDetailView(selectedSection_);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    // Only the detail stretches when the window grows; the sidebar stays within its 260 to 340
    // bounds. The initial sizes give the sidebar 300 and the detail the remaining 680 of the 980
    // minimum.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kSidebarIdealWidth, kMinimumWidth - kSidebarIdealWidth});
}

QWidget* UserGuideView::makeSidebar() {
    QScrollArea* sidebar = makeVerticalScrollArea(nullptr);
    sidebar->setMinimumWidth(kSidebarMinimumWidth);
    sidebar->setMaximumWidth(kSidebarMaximumWidth);
    setBackground(sidebar->viewport(),
                  blended(SharedColors::windowBackground(), SharedColors::underPageBackground(), 0.35));

    auto* content = new QWidget;
    QVBoxLayout* column = makeColumnLayout(content, 16, 16);

    auto* header = new Card(CardLook::standard(18), content);
    QVBoxLayout* headerLayout = makeColumnLayout(header, 12, 16);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    const QFont titleFont = textFont(TextStyle::title3, QFont::DemiBold);
    auto* symbol = new QLabel(header);
    // The guide symbol is sized to the title font's height so it lines up with the title beside
    // it.
    symbol->setPixmap(Icons::pixmap(Icon::guide, QFontMetrics(titleFont).height(),
                                    SharedColors::primaryText(), devicePixelRatioF()));
    titleRow->addWidget(symbol);
    QLabel* title = makePlainLabel(QStringLiteral("Tavrin User Guide"), header);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    headerLayout->addLayout(titleRow);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(8);
    for (const QString& word : {QStringLiteral("Native"), QStringLiteral("Structured"), QStringLiteral("Local")}) {
        badges->addWidget(new GuideBadge(word, header), 0, Qt::AlignVCenter);
    }
    badges->addStretch(1);
    headerLayout->addLayout(badges);
    column->addWidget(header);

    auto* list = new QVBoxLayout;
    list->setSpacing(8);
    // Rows are created in kAllUserGuideSections order, which is the enum's order, so index i of
    // rows_ holds the row of the section whose value is i.
    for (const UserGuideSection section : kAllUserGuideSections) {
        auto* row = new UserGuideSidebarRow(section, content);
        row->setSelected(section == selectedSection_);
        connect(row, &UserGuideSidebarRow::clicked, this, &UserGuideView::selectSection);
        rows_.append(row);
        list->addWidget(row);
    }
    column->addLayout(list);
    column->addStretch(1);

    setScrollPage(sidebar, content);
    return sidebar;
}

UserGuideSidebarRow* UserGuideView::sidebarRow(UserGuideSection section) const {
    // QList::value returns null for an index outside the list instead of failing.
    return rows_.value(static_cast<qsizetype>(section));
}

void UserGuideView::selectSection(UserGuideSection section) {
    // Reselecting the current section returns early, so no signal is emitted and the detail is not
    // set again.
    if (section == selectedSection_) {
        return;
    }
    selectedSection_ = section;
    for (UserGuideSidebarRow* row : rows_) {
        row->setSelected(row->section() == section);
    }
    detail_->setSection(section);
    emit selectedSectionChanged(section);
}

} // namespace tavrin

#include "moc_UserGuideView.cpp"
