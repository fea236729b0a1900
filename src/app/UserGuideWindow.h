#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tavrin {

// The one "User Guide" window. It needs nothing of the running program, so it opens and works
// before, during and after the start.
class UserGuideWindow final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("User Guide");
    static constexpr int kMinimumWidth = 980;
    static constexpr int kMinimumHeight = 760;

    explicit UserGuideWindow(QWidget* parent = nullptr);

    // Replaces the guide's content (the window owns it).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

private:
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
};

} // namespace tavrin
