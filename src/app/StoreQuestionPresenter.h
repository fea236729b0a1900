#pragma once

#include "app/StoreQuestion.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace tavrin {

// Presents one store question over a window: a window-modal message box opened without blocking
// while the store's flag is true, closed when the store lowers the flag. Every text is plain text.
// The confirming button lowers the flag, then calls the question's confirmation; the cancel
// button, Escape or closing the box only lower the flag.
class StoreQuestionPresenter final : public QObject {
    Q_OBJECT
public:
    // The flag is the store's published field read by `isShowing`, written by `setShowing` and
    // announced by `showingChanged`. The store outlives the presenter; `host` is a widget of the
    // window the box belongs to, and the presenter lives as long as it.
    template <typename Store>
    StoreQuestionPresenter(Store& store, bool (Store::*isShowing)() const, void (Store::*setShowing)(bool),
                           void (Store::*showingChanged)(), StoreQuestion question, QWidget* host)
        : StoreQuestionPresenter(std::move(question), host) {
        isShowing_ = [&store, isShowing] { return (store.*isShowing)(); };
        setShowing_ = [&store, setShowing](bool showing) { (store.*setShowing)(showing); };
        connect(&store, showingChanged, this, &StoreQuestionPresenter::sync);
        sync();
    }
    ~StoreQuestionPresenter() override;

    const QString& name() const { return question_.name; }
    // The box while it is shown, else null.
    QMessageBox* messageBox() const;
    QAbstractButton* confirmButton() const;
    QAbstractButton* cancelButton() const;

private:
    StoreQuestionPresenter(StoreQuestion question, QWidget* host);
    // Follows the store's flag.
    void sync();
    void present();
    void dismiss();
    void answered(bool confirmed);

    StoreQuestion question_;
    std::function<bool()> isShowing_;
    std::function<void(bool)> setShowing_;
    QPointer<QWidget> host_;
    QPointer<QMessageBox> box_;
    QPointer<QAbstractButton> confirmButton_;
    QPointer<QAbstractButton> cancelButton_;
};

} // namespace tavrin
