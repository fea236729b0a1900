#pragma once

#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace tavrin {

// A titled group that the user opens and closes by clicking its header (a chevron and the
// title); the content below shows only while open. The owner keeps the open state: the group
// reports the user's clicks through `expandedEdited` and shows what `setExpanded` gives it.
class DisclosureGroup : public QWidget {
    Q_OBJECT
public:
    explicit DisclosureGroup(const QString& title, QWidget* content = nullptr, bool expanded = true,
                             QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    // Set by code: emits nothing.
    void setExpanded(bool expanded);
    QWidget* content() const { return content_; }
    void setContent(QWidget* content);
    QToolButton* headerButton() const { return header_; }
    // Shown as plain text.
    void setTitle(const QString& title);

signals:
    // The user clicked the header; the new state (already shown).
    void expandedEdited(bool expanded);

private:
    void refresh();

    QToolButton* header_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    bool expanded_;
};

} // namespace tavrin
