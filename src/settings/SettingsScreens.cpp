/*
 * Takes named screenshots of a shown settings window. Each grab function puts the model into one
 * state after another, lets Qt finish layout and painting, and grabs the window. When the loop
 * ends, it restores a state: the account store gets back the account it had before, and the guide
 * is set to Overview. The samples are built fresh on each call from the current time, so the
 * pending state's expiry is always fifteen minutes ahead of the grab.
 */
#include "settings/SettingsScreens.h"

#include "library/AccessStore.h"
#include "settings/UserGuideView.h"

#include <QCoreApplication>
#include <QLayout>
#include <QWidget>

namespace tavrin {

namespace {

// The first processEvents runs the posted layout requests and repaints. activate then applies any
// layout still pending, and the second processEvents runs the events that activate posted, so the
// grab shows the final geometry.
QImage grabSettled(QWidget* window) {
    // Let posted layout requests and repaints run first, so the picture shows the new state.
    QCoreApplication::processEvents();
    if (QLayout* layout = window->layout()) {
        layout->activate();
    }
    QCoreApplication::processEvents();
    return window->grab().toImage();
}

} // namespace

QList<NamedAccountState> sampleAccountStates(const QDateTime& now) {
    const QString email = QStringLiteral("photographer@example.org");
    // Default-constructed, so it shows whatever a fresh AccountState means to the panel: the
    // signed-out screen.
    AccountState signedOut;

    AccountState pending;
    pending.connectionStatus = ConnectionStatus::pendingVerification;
    pending.email = email;
    pending.pendingCodeSent = true;
    // For example, a `now` of 12:00 gives an expiry of 12:15, and the message is derived from that
    // same instant.
    pending.pendingRegistrationExpiresAt = now.addSecs(15 * 60);
    pending.pendingMessage = codeSentMessage(*pending.pendingRegistrationExpiresAt);

    AccountState connected;
    connected.connectionStatus = ConnectionStatus::connected;
    connected.email = email;
    connected.pendingMessage = QStringLiteral("Connected");
    connected.tokenExpiresAt = now.addDays(30);

    AccountState unavailable;
    unavailable.connectionStatus = ConnectionStatus::unavailable;
    unavailable.email = email;
    unavailable.pendingMessage = QStringLiteral("The access API is unavailable.");

    // The names become file names, so each one must stay unique.
    return {{QStringLiteral("settings-signed-out"), signedOut},
            {QStringLiteral("settings-pending-verification"), pending},
            {QStringLiteral("settings-connected"), connected},
            {QStringLiteral("settings-unavailable"), unavailable}};
}

QList<ScreenImage> grabAccountStates(QWidget* window, AccessStore& store) {
    // Copied before the loop, so the store can be put back after it has been set to all four
    // samples.
    const AccountState original = store.account();
    QList<ScreenImage> images;
    for (const NamedAccountState& sample : sampleAccountStates()) {
        // The window only changes through the store's own update path, which is why grabSettled
        // has to let events run before grabbing.
        store.setAccount(sample.state);
        images.append({sample.name, grabSettled(window)});
    }
    store.setAccount(original);
    return images;
}

QList<ScreenImage> grabGuideSections(QWidget* window, UserGuideView& guide) {
    QList<ScreenImage> images;
    for (const UserGuideSection section : kAllUserGuideSections) {
        guide.selectSection(section);
        images.append({QStringLiteral("guide-") + rawValue(section), grabSettled(window)});
    }
    // Overview is selected whatever section the guide showed before the call.
    guide.selectSection(UserGuideSection::overview);
    return images;
}

} // namespace tavrin
