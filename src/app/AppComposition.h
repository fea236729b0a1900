#pragma once

#include "app/AppEnvironment.h"
#include "app/LaunchWork.h"
#include "app/ModePanes.h"
#include "app/TavrinCommands.h"
#include "catalog/AppSettings.h"
#include "catalog/AppSettingsStore.h"

#include <QObject>
#include <QFuture>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMainWindow;
class QWidget;

namespace tavrin {

class AIAnalysisStore;
class AccessStore;
class AppStore;
class AssetsStore;
class DevelopPreviewStore;
class DevelopRenderSession;
class DevelopStore;
class ImportStore;
class InspectorStore;
class LearnRepository;
class LearnStore;
class LibraryStore;
class ReviewActions;
class ReviewPreviewStore;
class ReviewSidebarDraft;
class ReviewStore;
struct LibraryServices;

// The running program: the service environment and every store the views show, built once on
// the main thread after the environment and kept until the process ends. The views take the
// stores by reference from here; they are destroyed before the composition.
//
// The constructor builds the stores in a fixed order, hands each the services and stores it
// knows directly, then links them through callbacks. Callbacks between stores hold their
// target weakly and do nothing once it is gone; stores never hold the composition. Main thread
// only, like every store.
class AppComposition final : public QObject {
    Q_OBJECT
public:
    using StatusMessageSink = std::function<void(const QString&)>;

    // Never fails: no store opens anything, and the normalised-settings save only reports.
    explicit AppComposition(AppEnvironment environment, QObject* parent = nullptr);
    ~AppComposition() override;

    const AppEnvironment& environment() const { return environment_; }

    AppStore* appStore() const { return appStore_.get(); }
    ReviewPreviewStore* reviewPreviewStore() const { return reviewPreviewStore_.get(); }
    DevelopPreviewStore* developPreviewStore() const { return developPreviewStore_.get(); }
    AccessStore* accessStore() const { return accessStore_.get(); }
    AssetsStore* assetsStore() const { return assetsStore_.get(); }
    AIAnalysisStore* aiAnalysisStore() const { return aiAnalysisStore_.get(); }
    LearnStore* learnStore() const { return learnStore_.get(); }
    LibraryStore* libraryStore() const { return libraryStore_.get(); }
    ImportStore* importStore() const { return importStore_.get(); }
    DevelopStore* developStore() const { return developStore_.get(); }
    DevelopRenderSession* developRenderSession() const { return developRenderSession_.get(); }
    ReviewStore* reviewStore() const { return reviewStore_.get(); }
    ReviewActions* reviewActions() const { return reviewActions_.get(); }
    ReviewSidebarDraft* reviewSidebarDraft() const { return reviewSidebarDraft_.get(); }
    InspectorStore* inspectorStore() const { return inspectorStore_.get(); }

    // Sets the application state's status line while that store lives. Main thread.
    StatusMessageSink statusMessageSink() const;
    // The AI analysis part of the current settings, normalised; answered from the settings
    // store's cached value (replaced by every save). Any thread.
    std::function<AIAnalysisSettings()> aiAnalysisSettingsProvider() const;

    // The application state's settings writer: writes with the session the settings store holds
    // (never the copy loaded at launch, so a sign-out or a new sign-in is not undone); the
    // in-memory settings stay as they are. A file that cannot be written is reported on the
    // status line. Turning analysis off drops the analysis queue's pending work.
    void writeSettings(const AppSettings& settings);
    // The application state's settings updater: applies the change to the stored settings
    // (keeping the stored session) and writes the file; answers the result and why the file could
    // not be written. Turning analysis off drops the analysis queue's pending work.
    AppSettingsStore::UpdateOutcome updateStoredSettings(const std::function<void(AppSettings&)>& change);

    // New tokens for the views that draw cached images, so they reload them: the review preview
    // store's, then the develop preview store's, each a new value on every call.
    void refreshPreviewCaches();

    // The main window's content once the program runs (a RootView), and the settings window's
    // (a SettingsView).
    QWidget* makeRootView(QWidget* parent = nullptr);
    QWidget* makeSettingsView(QWidget* parent = nullptr);
    // The menu commands, installed in the main window's menu bar (owned by the window).
    TavrinCommands* makeCommands(QMainWindow* window, WindowCommands windows);

    // The views of the three working modes, each made anew when its mode is entered.
    ModePanes modePanes();
    // The launch work of the root view: the account restore and health check, the folder tree,
    // the asset window, the cache check, and the Learn store's bootstrap before them.
    LaunchWork launchWork();

    // How long quitting waits for the edits still being saved (the develop store's saves and
    // the regenerations of their cached files). What is left after it is redone by the next
    // start's cache check.
    static constexpr std::chrono::milliseconds kEditSavingTimeout{30000};

    // Quitting: the edits still waiting or being saved are saved now; the future finishes once
    // every one is stored with its cached files.
    QFuture<void> finishEdits();
    bool hasUnfinishedEdits() const;

    // Ends the network requests in flight, so that quitting never waits for the service, then
    // waits at most `editTimeout` for the edits (see finishEdits).
    void shutdown(std::chrono::milliseconds editTimeout = kEditSavingTimeout);

private:
    void linkStores();
    // The stores' reactions to a real change of the working mode or of the review sub-mode.
    void workingModeDidChange();
    void reviewModeDidChange();
    QWidget* makeDevelopModeView(QWidget* parent);
    QWidget* makeDevelopSidebarView(QWidget* parent);
    // The services the browsing stores share, from the environment.
    LibraryServices libraryServices() const;
    // The closures between stores; each holds its target weakly (the preview refresh holds the
    // preview stores).
    std::function<std::optional<QUuid>()> currentSelectedAssetIDProvider() const;
    std::function<void(const std::optional<QUuid>&)> selectAssetInReview() const;
    std::function<void()> previewRefreshSink() const;
    std::function<void(const QUuid&, bool)> fullDefinitionGenerationSink() const;
    std::function<QFuture<void>()> reloadImportedFoldersSink() const;

    AppEnvironment environment_;
    // Destroyed in reverse order of construction.
    std::unique_ptr<AppStore> appStore_;
    std::unique_ptr<ReviewPreviewStore> reviewPreviewStore_;
    std::unique_ptr<DevelopPreviewStore> developPreviewStore_;
    std::unique_ptr<AccessStore> accessStore_;
    std::unique_ptr<AssetsStore> assetsStore_;
    std::unique_ptr<AIAnalysisStore> aiAnalysisStore_;
    // Only the Learn store loads the document from this repository.
    std::shared_ptr<LearnRepository> learnRepository_;
    std::unique_ptr<LearnStore> learnStore_;
    std::unique_ptr<LibraryStore> libraryStore_;
    std::unique_ptr<ImportStore> importStore_;
    std::unique_ptr<DevelopStore> developStore_;
    std::unique_ptr<ReviewStore> reviewStore_;
    std::unique_ptr<ReviewActions> reviewActions_;
    std::unique_ptr<ReviewSidebarDraft> reviewSidebarDraft_;
    std::unique_ptr<InspectorStore> inspectorStore_;
    // The modes last seen, so that only a real change makes the stores react.
    AppMode lastAppMode_ = AppMode::review;
    ReviewMode lastReviewMode_ = ReviewMode::grid;
    std::unique_ptr<DevelopRenderSession> developRenderSession_;
};

} // namespace tavrin
