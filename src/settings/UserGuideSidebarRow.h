#pragma once

#include "settings/UserGuideSection.h"

#include <QWidget>

namespace tavrin {

// One section in the guide's sidebar: its symbol, title and subtitle (at most two lines). The
// selected row sits on an accent tint with an accent outline, its symbol in the accent colour
// and its title semibold. A click emits clicked; the row is no button and takes no focus. For
// assistive technology the row is one list item that reports whether it is selected.
class UserGuideSidebarRow final : public QWidget {
    Q_OBJECT
public:
    explicit UserGuideSidebarRow(UserGuideSection section, QWidget* parent = nullptr);

    UserGuideSection section() const { return section_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QString title() const;
    QString subtitle() const;
    QFont titleFont() const;
    QFont subtitleFont() const;
    // The subtitle's lines as drawn at the row's width: at most two, the second elided.
    QStringList subtitleLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked(tavrin::UserGuideSection section);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int textWidth(int rowWidth) const;
    QStringList subtitleLines(int textWidth) const;

    UserGuideSection section_;
    bool selected_ = false;
    bool pressed_ = false;
};

} // namespace tavrin
