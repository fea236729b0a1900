#include "app/RootView.h"

#include "app/AppRootView.h"
#include "app/StoreQuestionPresenter.h"

#include <QVBoxLayout>

namespace tavrin {

RootView::RootView(RootViewBindings bindings, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rootView"));
    const QList<StoreQuestion> questions = bindings.questions;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new AppRootView(std::move(bindings), this);
    layout->addWidget(content_);
    for (const StoreQuestion& question : questions) {
        questions_.append(new StoreQuestionPresenter(question, this));
    }
}

StoreQuestionPresenter* RootView::question(const QString& name) const {
    for (StoreQuestionPresenter* presenter : questions_) {
        if (presenter->name() == name) {
            return presenter;
        }
    }
    return nullptr;
}

} // namespace tavrin

#include "moc_RootView.cpp"
