#include "app/AppComposition.h"

#include "access/AIAnalysisStore.h"
#include "access/AccessStore.h"
#include "access/AiAnalysisQueueService.h"
#include "app/AppStore.h"
#include "catalog/AppSettingsStore.h"
#include "core/Async.h"
#include "widgets/PlainText.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tavrin {

AppComposition::AppComposition(AppEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    // The settings, normalised (written back only when that changed something).
    const AppSettings settings = loadNormalizedSettings(*environment_.settingsStore);

    // The application state: "Ready", the start-up working mode.
    appStore_ = std::make_unique<AppStore>(settings);
    if (environment_.settingsFailures) {
        // Failures of the settings store, reported on any thread, reach the status line on the
        // main thread; one kept from the start-up's normalised save arrives now.
        environment_.settingsFailures->setSink([store = QPointer<AppStore>(appStore_.get())](const QString& text) {
            async::postToMain([store, text] {
                if (store) {
                    store->setStatusMessage(text);
                }
            });
        });
    }

    // The review preview store and the develop preview store come next, then the access store.

    // The account, signed out until the launch work restores it.
    accessStore_ = std::make_unique<AccessStore>(environment_.apiClient, environment_.authService);

    // The assets store comes here, before the AI analysis store.

    // Automatic analysis: the queue, the account and the current settings.
    aiAnalysisStore_ = std::make_unique<AIAnalysisStore>(environment_.aiAnalysisQueueService.get(),
                                                         environment_.authService, aiAnalysisSettingsProvider());

    // Then, in this order: the Learn repository and the Learn store, the library store, the
    // import store, the develop store, the review store and the inspector store.

    linkStores();
}

AppComposition::~AppComposition() = default;

void AppComposition::linkStores() {
    // The status-message sinks, selection callbacks and refresh callbacks of the stores built
    // above go here in a fixed order: assets (selection provider, select-asset, status), library
    // (status), the Learn status line "Ready", library (preview refresh, folder reload), import
    // (status), access (status), review (status), develop (selection provider, status, preview
    // refresh).
    accessStore_->setStatusMessageSink(statusMessageSink());

    // A sign-out stops the analysis queue at once: nothing more is uploaded or polled for an
    // account that is gone. The queue's own check would stop it at its next step.
    connect(accessStore_.get(), &AccessStore::accountChanged, this, [this] {
        if (accessStore_->account().connectionStatus == ConnectionStatus::signedOut &&
            !environment_.authService->currentSession()) {
            environment_.aiAnalysisQueueService->dropPendingWork();
        }
    });
}

AppComposition::StatusMessageSink AppComposition::statusMessageSink() const {
    return [store = QPointer<AppStore>(appStore_.get())](const QString& text) {
        if (store) {
            store->setStatusMessage(text);
        }
    };
}

std::function<AIAnalysisSettings()> AppComposition::aiAnalysisSettingsProvider() const {
    return [settingsStore = environment_.settingsStore] { return loadNormalizedSettings(*settingsStore).aiAnalysis; };
}

void AppComposition::saveSettings() {
    const AppSettings settings = appStore_->settings();
    environment_.settingsStore->saveKeepingSession(settings);
    if (!settings.aiAnalysis.enabled) {
        environment_.aiAnalysisQueueService->dropPendingWork();
    }
}

AppComposition::SettingsSaver AppComposition::settingsSaver() {
    return [composition = QPointer<AppComposition>(this)] {
        if (composition) {
            composition->saveSettings();
        }
    };
}

void AppComposition::refreshPreviewCaches() {
    // Renews the review preview store's token, then the develop preview store's, each to a new
    // random value, once those stores are part of the composition.
}

namespace {

// The content shown until the working modes have their views: the status line.
QWidget* makeStatusPane(AppStore* store, QWidget* parent) {
    auto* pane = new QWidget(parent);
    auto* layout = new QVBoxLayout(pane);
    QLabel* status = makePlainLabel(store->statusMessage(), pane);
    status->setObjectName(QStringLiteral("statusLine"));
    status->setAlignment(Qt::AlignCenter);
    QObject::connect(store, &AppStore::statusMessageChanged, status,
                     [status, store] { setPlainText(status, store->statusMessage()); });
    layout->addWidget(status);
    return pane;
}

} // namespace

QWidget* AppComposition::makeRootView(QWidget* parent) { return makeStatusPane(appStore_.get(), parent); }

QWidget* AppComposition::makeSettingsView(QWidget* parent) {
    // The settings controls bind to the application state, the account and a settings saver.
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("settingsView"));
    return view;
}

void AppComposition::shutdown() { environment_.abortNetworkRequests(); }

} // namespace tavrin
