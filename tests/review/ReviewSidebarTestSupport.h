/*
 * Test doubles and a fixture for the review sidebar. FakeSidebarApp keeps presets, status text,
 * selection and review mode in plain fields. Each setter stores its value, then renames a notifier
 * QObject so that its objectNameChanged signal reaches any callback connected through observer().
 * binding() and selectionBinding() hand these fields to the sidebar as lambdas over this, so the
 * app must outlive both bindings. SidebarStoresTest builds the assets, library and import stores
 * over one catalog file and counts each window the assets store publishes.
 */
#pragma once

#include "TestSupport.h"
#include "catalog/CatalogStore.h"
#include "core/Identifiers.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "library/LibraryStore.h"
#include "review/ReviewSelectionBinding.h"
#include "review/ReviewSidebarBinding.h"

#include <QFileInfo>
#include <QFuture>
#include <QObject>
#include <memory>

namespace tavrin::test {

// Stands in for the application state store and the review selection behind the sidebar's
// binding: every change is announced through a QObject's name, so no test class needs moc.
struct FakeSidebarApp {
    QList<LibraryFilterPreset> presets;
    int saves = 0;
    QString statusMessage = QStringLiteral("Ready");
    QSet<QUuid> selection;
    std::optional<QUuid> primary;
    ReviewMode mode = ReviewMode::grid;
    QObject settingsNotifier;
    QObject modeNotifier;
    QObject statusNotifier;
    QObject selectionNotifier;
    int changes = 0;

    // The shared counter is raised before it becomes the name, so each name differs from the
    // previous one; Qt emits objectNameChanged only on a real change, so no announcement is lost.
    static void announce(QObject& notifier, int& changes) {
        notifier.setObjectName(QString::number(++changes));
    }
    static ReviewSidebarBinding::Observer observer(QObject& notifier) {
        // The notifier is captured by reference and must outlive the connection; the returned
        // connection lets the caller break it.
        return [&notifier](QObject* context, std::function<void()> callback) {
            return QObject::connect(&notifier, &QObject::objectNameChanged, context, std::move(callback));
        };
    }
    void setPresets(const QList<LibraryFilterPreset>& value) {
        presets = value;
        announce(settingsNotifier, changes);
    }
    void setStatus(const QString& text) {
        statusMessage = text;
        announce(statusNotifier, changes);
    }
    void setSelection(const QSet<QUuid>& ids, std::optional<QUuid> primaryID = std::nullopt) {
        selection = ids;
        primary = primaryID;
        announce(selectionNotifier, changes);
    }
    void setMode(ReviewMode value) {
        mode = value;
        announce(modeNotifier, changes);
    }

    ReviewSidebarBinding binding() {
        ReviewSidebarBinding made;
        made.savedFilters = [this] { return presets; };
        // Writes go through setPresets, so a save from the sidebar also announces a settings
        // change to its own observers.
        made.setSavedFilters = [this](const QList<LibraryFilterPreset>& value) { setPresets(value); };
        made.saveSettings = [this] { ++saves; };
        made.statusMessage = [this] { return statusMessage; };
        made.observeSettings = observer(settingsNotifier);
        made.observeStatusMessage = observer(statusNotifier);
        return made;
    }
    ReviewSelectionBinding selectionBinding() {
        ReviewSelectionBinding made;
        made.selectedAssetID = [this] { return primary; };
        made.selectedAssetIDs = [this] { return selection; };
        made.reviewMode = [this] { return mode; };
        made.observeSelection = observer(selectionNotifier);
        made.observeReviewMode = observer(modeNotifier);
        return made;
    }
};

// The browsing stores over a catalog in the test's own data home.
class SidebarStoresTest : public TempDataHomeTest {
protected:
    LibraryServices makeServices() {
        LibraryServices made;
        made.catalogStore = std::make_shared<CatalogStore>(home.path() + QStringLiteral("/tavrin.sqlite3"));
        return made;
    }

    // minutesAgo counts back from a fixed noon UTC, so 30 gives 11:30; the format is the
    // upper-cased suffix, so "a.jpg" gives "JPG".
    static LibraryAsset makeAsset(const QString& path, qint64 fileSize = 0, int minutesAgo = 0) {
        LibraryAsset asset;
        asset.id = makeUuid();
        asset.filePath = path;
        asset.fileName = QFileInfo(path).fileName();
        asset.fileFormat = QFileInfo(path).suffix().toUpper();
        asset.fileSize = fileSize;
        asset.capturedAt = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC).addSecs(-60LL * minutesAgo);
        return asset;
    }

    SidebarStoresTest() {
        QObject::connect(&assets, &AssetsStore::visibleAssetsChanged, &assets, [this] { ++windowsPublished; });
    }

    // Waits until the assets store has published a window after `before` windows.
    bool awaitWindowAfter(int before) {
        // The lambda is polled until a newer window arrives or the 20000 limit passes.
        return waitUntil([&] { return windowsPublished > before; }, 20000);
    }

    // Declaration order is initialisation order: services before assets, and assets and library
    // before the import store that takes them.
    LibraryServices services = makeServices();
    AssetsStore assets{services};
    LibraryStore library{services, &assets};
    ImportStore imports{services, &assets, nullptr, &library};
    FakeSidebarApp app;
    int windowsPublished = 0;
};

} // namespace tavrin::test
