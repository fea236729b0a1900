#pragma once

#include "settings/UserGuideSection.h"

#include <QList>
#include <QWidget>

class QSplitter;

namespace tavrin {

class UserGuideDetailView;
class UserGuideSidebarRow;

// The user guide: a sidebar (header card, one row per section) beside the selected section's
// detail. It starts on Overview each time it is created; a click on a row selects that section.
// The guide's text is fixed: nothing is loaded, stored or sent, and no store is read.
class UserGuideView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 980;
    static constexpr int kMinimumHeight = 760;
    static constexpr int kSidebarMinimumWidth = 260;
    static constexpr int kSidebarIdealWidth = 300;
    static constexpr int kSidebarMaximumWidth = 340;

    explicit UserGuideView(QWidget* parent = nullptr);

    UserGuideSection selectedSection() const { return selectedSection_; }
    // What a click on the section's row does.
    void selectSection(UserGuideSection section);

    QSplitter* splitter() const { return splitter_; }
    QWidget* sidebar() const { return sidebar_; }
    QList<UserGuideSidebarRow*> sidebarRows() const { return rows_; }
    UserGuideSidebarRow* sidebarRow(UserGuideSection section) const;
    UserGuideDetailView* detailView() const { return detail_; }

signals:
    void selectedSectionChanged(tavrin::UserGuideSection section);

private:
    QWidget* makeSidebar();

    UserGuideSection selectedSection_ = UserGuideSection::overview;
    QSplitter* splitter_;
    QWidget* sidebar_ = nullptr;
    QList<UserGuideSidebarRow*> rows_;
    UserGuideDetailView* detail_ = nullptr;
};

} // namespace tavrin
