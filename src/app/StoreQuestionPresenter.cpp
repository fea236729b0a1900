#include "app/StoreQuestionPresenter.h"

#include "widgets/PlainText.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace tavrin {

namespace {

// Wide enough that a message reads as lines, not a column of words.
constexpr int kMessageWidth = 320;

} // namespace

StoreQuestionPresenter::StoreQuestionPresenter(StoreQuestion question, QWidget* host)
    : QObject(host), question_(std::move(question)), host_(host) {}

StoreQuestionPresenter::~StoreQuestionPresenter() {
    if (box_) {
        // The host's window goes: the question goes with it, unanswered.
        box_->disconnect(this);
        delete box_.data();
    }
}

QMessageBox* StoreQuestionPresenter::messageBox() const { return box_; }
QAbstractButton* StoreQuestionPresenter::confirmButton() const { return confirmButton_; }
QAbstractButton* StoreQuestionPresenter::cancelButton() const { return cancelButton_; }

void StoreQuestionPresenter::sync() {
    const bool showing = isShowing_ && isShowing_();
    if (showing && !box_) {
        present();
    } else if (!showing && box_) {
        dismiss();
    }
}

void StoreQuestionPresenter::present() {
    if (!host_) {
        return;
    }
    const QuestionTexts texts = question_.texts ? question_.texts() : QuestionTexts{};
    auto* box = new QMessageBox(host_->window());
    box->setObjectName(question_.name);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(texts.title);
    box->setTextFormat(Qt::PlainText);
    box->setText(texts.title);
    box->setInformativeText(texts.message);
    // The informative label guesses its format unless told; messages carry names from files.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setMinimumWidth(kMessageWidth);
    }
    if (auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        title->setFont(textFont(TextStyle::headline));
    }
    QPushButton* confirm = box->addButton(escapeMnemonics(texts.confirmTitle),
                                          texts.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(escapeMnemonics(texts.cancelTitle), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    // A destructive question does not go ahead on a stray Return.
    box->setDefaultButton(texts.destructive ? cancel : confirm);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box_ = box;
    confirmButton_ = confirm;
    cancelButton_ = cancel;
    connect(box, &QMessageBox::finished, this, [this, box] { answered(box->clickedButton() == confirmButton_.data()); });
    box->open();
}

void StoreQuestionPresenter::dismiss() {
    QMessageBox* box = box_;
    box_.clear();
    confirmButton_.clear();
    cancelButton_.clear();
    box->disconnect(this);
    box->close();
    box->deleteLater();
}

void StoreQuestionPresenter::answered(bool confirmed) {
    QMessageBox* box = box_;
    box_.clear();
    confirmButton_.clear();
    cancelButton_.clear();
    if (box != nullptr) {
        box->disconnect(this);
        box->deleteLater();
    }
    // The flag is lowered first, whichever button closed the question, as any dismissal does.
    if (isShowing_ && isShowing_() && setShowing_) {
        setShowing_(false);
    }
    if (confirmed && question_.confirm) {
        question_.confirm();
    }
}

} // namespace tavrin

#include "moc_StoreQuestionPresenter.cpp"
