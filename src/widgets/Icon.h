#pragma once

namespace tavrin {

// The application's symbols, named for what they show. Icons.cpp draws each from a bundled
// drawing (resources/icons/<kebab-case name>.svg) and knows its freedesktop icon-theme name where
// the theme has a faithful equivalent.
enum class Icon {
    revert, refresh, zoomToFit, guide, brain, camera, checkmark, checkmarkCircle, checkmarkCircleFilled,
    verified, chevronDown, chevronRight, circle, circleFilled, crop, document, documentText, status, mailBadge,
    warning, film, flag, flagFilled, folder, folderSettings, folderAdd, folderUnknown, folderFilled, settings,
    settingsFilled, home, drive, lockClosed, lockOpen, shield, search, minus, send, people, accountKey, person,
    personFilled, photo, photoOnPhoto, photosAngled, photoStack, playFilled, plus, plusCircleFilled, signOut,
    sidebarRight, sliders, sparkles, share, grid, star, starFilled, stopCircle, tag, tagFilled, trayImport,
    tray, trash, close,
};

} // namespace tavrin
