#pragma once

#include "app/StoreBinding.h"
#include "catalog/AppSettings.h"

#include <QObject>

namespace tavrin::test {

// Stands in for the published fields of stores the main window reads: a question flag, the review
// sub-mode and a selection. Every assignment announces a change, as the stores' do.
class FakeStoreState final : public QObject {
    Q_OBJECT
public:
    bool showing = false;
    ReviewMode reviewMode = ReviewMode::grid;
    bool selected = false;

    void setShowing(bool value) {
        showing = value;
        emit changed();
    }
    void setReviewMode(ReviewMode mode) {
        reviewMode = mode;
        emit changed();
    }
    void setSelected(bool value) {
        selected = value;
        emit changed();
    }

    FlagBinding flag() {
        return {[this] { return showing; }, [this](bool value) { setShowing(value); },
                watchSignal(this, &FakeStoreState::changed)};
    }

signals:
    void changed();
};

} // namespace tavrin::test
