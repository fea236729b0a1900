#pragma once

#include "app/StoreQuestion.h"

#include <QObject>
#include <QPointer>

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
    // `host` is a widget of the window the box belongs to; the presenter lives as long as it.
    StoreQuestionPresenter(StoreQuestion question, QWidget* host);
    ~StoreQuestionPresenter() override;

    const QString& name() const { return question_.name; }
    // The box while it is shown, else null.
    QMessageBox* messageBox() const;
    QAbstractButton* confirmButton() const;
    QAbstractButton* cancelButton() const;

private:
    // Follows the store's flag.
    void sync();
    void present();
    void dismiss();
    void answered(bool confirmed);

    StoreQuestion question_;
    QPointer<QWidget> host_;
    QPointer<QMessageBox> box_;
    QPointer<QAbstractButton> confirmButton_;
    QPointer<QAbstractButton> cancelButton_;
};

} // namespace tavrin
