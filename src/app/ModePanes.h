#pragma once

#include "catalog/AppSettings.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace tavrin {

// The views each working mode shows. Each factory makes its pane anew whenever its mode is
// entered (leaving a mode discards its panes and their state). The composition fills them in
// AppComposition::modePanes().
struct ModePanes {
    using Factory = std::function<QWidget*(QWidget* parent)>;

    // Review: the sidebar (220 to 300 points wide, 240 at first), the review view (the rest) and
    // the inspector (280 to 380, 340 at first).
    Factory reviewSidebar;
    Factory review;
    Factory reviewInspector;
    // Develop: the sidebar (220 to 300, 240 at first) and the develop view (the rest).
    Factory developSidebar;
    Factory develop;
    // Learn: one view over the whole window.
    Factory learn;

    static constexpr int kSidebarMinimumWidth = 220;
    static constexpr int kSidebarIdealWidth = 240;
    static constexpr int kSidebarMaximumWidth = 300;
    static constexpr int kInspectorMinimumWidth = 280;
    static constexpr int kInspectorIdealWidth = 340;
    static constexpr int kInspectorMaximumWidth = 380;
};

// The content of one working mode: split panes for Review and Develop, the Learn view alone.
QWidget* makeModeContent(AppMode mode, const ModePanes& panes, QWidget* parent);

} // namespace tavrin
