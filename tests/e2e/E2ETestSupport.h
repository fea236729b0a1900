#pragma once

#include "AppTestSupport.h"
#include "app/RootView.h"
#include "app/TavrinAppMain.h"
#include "catalog/CatalogStore.h"
#include "catalog/LibraryAsset.h"
#include "catalog/AppSettings.h"
#include "learn/ui/LearnSection.h"
#include "core/Async.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace tavrin {
class AppComposition;
class LearnModeView;
class ReviewInspectorView;
class ReviewSidebarView;
class ReviewView;
}

namespace tavrin::e2e {

// Work that goes through the decoders, the catalog and the caches: generous, because the same
// tests run in the sanitizer build on a small machine.
inline constexpr int kWorkTimeoutMs = 180000;

// The Canon sample that Debian's rawtran-doc installs; the roads go on without it when absent.
QString canonSamplePath();

// Small generated photos: JPEGs with camera facts in their EXIF (the first named
// "Harbour_<n>.jpg", the others "IMG_<n>.jpg"), a generated DNG and, when installed, the Canon
// sample. Returns the file names written.
QStringList writePhotoLibrary(const QString& folder, int jpegCount, bool withCanonSample);

// A grey gradient picture with a mark in it, so that an edit of it can be told from it.
QImage samplePicture(int index, int width, int height);

// The program started as `tavrin` starts it, over the test's own data folder, with its folder
// and save panels answered by the test.
class E2ETest : public test::RunningAppTest {
protected:
    ~E2ETest() override;

    // Starts the program and injects the panels; waits for the launch work.
    void launch();
    // Closes the program and builds it again over the same data folder.
    void restart();

    AppComposition& composition() const;
    // The shown widget of the type (each working mode has its own views).
    template <typename T>
    T* shown() const {
        for (T* widget : root->template findChildren<T*>()) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    ReviewView* review() const;
    ReviewSidebarView* sidebar() const;
    ReviewInspectorView* inspector() const;

    // "Import Photos…" from the menu with the folder panel answering `folder`; waits for
    // "Imported <count> assets".
    void importThroughMenu(const QString& folder, int count);
    // Ctrl+<digit> in the main window; waits until the mode's views are shown.
    void switchMode(AppMode mode);
    // Learn's section chosen from its sidebar; returns the section's view.
    QWidget* openLearnSection(LearnSection section);
    LearnModeView* learnView() const;
    QList<LibraryAsset> visibleAssets() const;
    // The file names the grid's window holds, sorted.
    QStringList visibleNames() const;
    std::optional<LibraryAsset> visibleAsset(const QString& fileName) const;
    // The asset's card in the grid's viewport, once the grid lists it.
    std::optional<QRect> cardRect(const QUuid& assetID) const;
    // A click at `where(card)` in the asset's card; clickCard clicks its centre.
    void clickInCard(const QUuid& assetID, const std::function<QPoint(const QRect&)>& where,
                     Qt::KeyboardModifiers modifiers = {});
    void clickCard(const QUuid& assetID, Qt::KeyboardModifiers modifiers = {});

    // Runs a catalog call on a pool thread (never on the main thread) and waits for it.
    template <typename Work>
    auto onCatalog(Work work) -> decltype(work(std::declval<CatalogStore&>())) {
        using Result = decltype(work(std::declval<CatalogStore&>()));
        std::shared_ptr<CatalogStore> catalog = environmentCatalog();
        QFuture<Result> future = async::run(async::waitingPool(), [catalog, work] { return work(*catalog); });
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, kWorkTimeoutMs));
        if constexpr (!std::is_void_v<Result>) {
            return future.result();
        }
    }
    std::optional<LibraryAsset> storedAsset(const QUuid& assetID);

    // The status line's text once `done` holds for it; the last text seen otherwise.
    bool waitForStatus(const std::function<bool(const QString&)>& done, int timeoutMs = kWorkTimeoutMs);
    QString status() const;

    // Where the panels point.
    QString chosenImportFolder;
    QString chosenExportPath;
    QStringList suggestedExportNames;

private:
    std::shared_ptr<CatalogStore> environmentCatalog() const;
    void injectPanels();
};

// Bytes of a file, empty when it cannot be read.
QByteArray fileBytes(const QString& path);

} // namespace tavrin::e2e
