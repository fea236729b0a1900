#pragma once

#include "catalog/LibraryAsset.h"
#include "core/SingleShotScheduler.h"
#include "viewer/PreviewImageSource.h"

#include <QListView>
#include <QSet>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace tavrin {

class FilmstripModel;
class FilmstripItemDelegate;

// What a filmstrip reports to its owner; it changes no store itself.
struct FilmstripCallbacks {
    // A card was clicked; the modifiers are empty unless multi-selection is allowed.
    std::function<void(const LibraryAsset& asset, Qt::KeyboardModifiers modifiers)> onSelectedChanged;
    std::function<void(const LibraryAsset& asset)> onPicked;
    std::function<void(const LibraryAsset& asset)> onRejected;
    // A card asked for its context menu; the owner builds and shows the asset context menu.
    std::function<void(const LibraryAsset& asset, const QPoint& globalPosition)> onContextMenu;
};

// The horizontal strip of asset cards under a large image (the Review preview and Develop):
// rings every selected asset, reports clicks and the cards' pick and reject buttons, and brings
// the primary selection into view whenever its owner renews the scroll token. Owners give it a
// height of 170 points. It takes no keyboard focus: the keys belong to its owner.
class FilmstripView : public QListView {
    Q_OBJECT
public:
    static constexpr int preferredHeight = 170;
    // The scroll run's attempts after its first: 50 ms, then 100 ms later.
    static constexpr std::chrono::milliseconds secondAttemptDelay{50};
    static constexpr std::chrono::milliseconds thirdAttemptDelay{100};
    static constexpr std::chrono::milliseconds scrollAnimationDuration{450};

    explicit FilmstripView(PreviewImageSource& source, QWidget* parent = nullptr, const SchedulerFactory& schedulers = {});
    ~FilmstripView() override;

    void setAssets(const QList<LibraryAsset>& assets);
    void setSelection(const std::optional<QUuid>& primary, const QSet<QUuid>& selected);
    void setAllowsMultiSelection(bool allows) { allowsMultiSelection_ = allows; }
    void setCallbacks(FilmstripCallbacks callbacks) { callbacks_ = std::move(callbacks); }
    // A new value starts a run that brings the primary selection into view (cancelling a run in
    // progress); so does the strip's first showing.
    void setScrollRequestToken(const std::optional<QUuid>& token);
    // A new value makes every card load its thumbnail again.
    void setRefreshToken(const QUuid& token);

    FilmstripModel& filmstripModel() const { return *model_; }
    // The visible part of the scrolled row, in row coordinates (origin at the row's top-left).
    QRect visibleContentRect() const;
    // A card's frame in row coordinates; none before the strip is laid out or for an unknown id.
    std::optional<QRect> itemFrame(const QUuid& id) const;
    bool isScrollRunPending() const;
    bool isScrollAnimating() const;
    // The scroll offset a centred card asks for, clamped to the row.
    int centredOffset(const QRect& frame) const;

signals:
    // The visible part of the row changed (scrolling, resizing).
    void visibleRectChanged(const QRect& rect);
    // A scroll run ended: whether it started a scroll.
    void scrollRunFinished(bool scrolled);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Target { none, card, pick, reject };
    struct Hit {
        int row = -1;
        Target target = Target::none;
    };

    Hit hitAt(const QPoint& position) const;
    void startScrollRun();
    void attempt(int number);
    void finishRun(bool scrolled);
    void animateTo(int offset);

    FilmstripModel* model_; // a child, so it outlives the view's own teardown
    FilmstripItemDelegate* delegate_;
    FilmstripCallbacks callbacks_;
    bool allowsMultiSelection_ = true;
    std::optional<QUuid> scrollRequestToken_;
    bool shownOnce_ = false;
    int rowHeight_ = 0;
    Hit pressed_;

    // The scroll run: the primary selection as it was when the run started.
    std::unique_ptr<SingleShotScheduler> runScheduler_;
    std::optional<QUuid> runTarget_;
    QVariantAnimation* scrollAnimation_;
};

} // namespace tavrin
