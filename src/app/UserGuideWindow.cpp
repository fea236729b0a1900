#include "app/UserGuideWindow.h"

#include "app/CloseOnEscape.h"

#include <QVBoxLayout>

namespace tavrin {

UserGuideWindow::UserGuideWindow(QWidget* parent) : QWidget(parent, Qt::Window), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("userGuideWindow"));
    setWindowTitle(kTitle);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    layout_->setContentsMargins(0, 0, 0, 0);
    // The guide's sections take this place.
    auto* empty = new QWidget(this);
    empty->setAutoFillBackground(true);
    empty->setBackgroundRole(QPalette::Window);
    setContent(empty);
    closeOnEscape(this);
}

void UserGuideWindow::setContent(QWidget* content) {
    if (content_ != nullptr) {
        layout_->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    if (content_ != nullptr) {
        content_->setParent(this);
        layout_->addWidget(content_);
    }
}

} // namespace tavrin

#include "moc_UserGuideWindow.cpp"
