#pragma once

#include "catalog/AccountSession.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

class QWidget;

namespace tavrin {

class AccessStore;
class UserGuideView;

// A picture of one screen, named for its file ("settings-connected" → settings-connected.png).
struct ScreenImage {
    QString name;
    QImage image;
};

// An account state to show, with its screen name.
struct NamedAccountState {
    QString name;
    AccountState state;
};

// One sample of each account state, as the settings window shows them: signed out, a code sent
// for a sample address that expires 15 minutes after `now`, connected, and unavailable.
QList<NamedAccountState> sampleAccountStates(const QDateTime& now = QDateTime::currentDateTime());

// Puts `store` into each sample state in turn and grabs `window` (shown, holding the settings
// view with that store's account panel); the store's own state is put back afterwards.
QList<ScreenImage> grabAccountStates(QWidget* window, AccessStore& store);

// Selects each section of `guide` in turn and grabs `window` (shown, holding the guide);
// "guide-<section>" per section. The guide shows Overview again afterwards.
QList<ScreenImage> grabGuideSections(QWidget* window, UserGuideView& guide);

} // namespace tavrin
