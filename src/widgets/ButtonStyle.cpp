#include "widgets/ButtonStyle.h"

#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

namespace tavrin {

namespace {

QString prominentStyleSheet() {
    const QColor accent = SharedColors::accent();
    // The border is always there, in the face's colour, so that the ring changes no geometry;
    // the insets are small enough for a short title in the narrowest pane.
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: 2px solid %1;"
                          " border-radius: 6px; padding: 2px 4px; }"
                          " QPushButton:hover { background-color: %2; border-color: %2; }"
                          " QPushButton:pressed { background-color: %3; border-color: %3; }"
                          " QPushButton:disabled { background-color: %4; border-color: %4;"
                          " color: rgba(255, 255, 255, 110); }")
        .arg(accent.name(), accent.lighter(112).name(), accent.darker(120).name(), SharedColors::dimmedAccent().name());
}

// The ring of a button that has the keyboard focus, drawn over it (its own style sheet or style
// may draw none), and its Return and Enter keys, which a button outside a dialog ignores.
class FocusRing final : public QWidget {
public:
    explicit FocusRing(QAbstractButton* button) : QWidget(button), button_(button) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
            setGeometry(button_->rect());
            setVisible(button_->hasFocus());
            raise();
            break;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && button_->isEnabled()) {
                button_->click();
                return true;
            }
            break;
        }
        default: break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SharedColors::accent().lighter(170), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }

private:
    QAbstractButton* button_;
};

} // namespace

QPushButton* makePaneButton(const QString& title, ButtonStyle style, std::optional<Icon> symbol, QWidget* parent) {
    auto* button = new QPushButton(escapeMnemonics(title), parent);
    takeFocusByTabOnly(button);
    switch (style) {
    case ButtonStyle::bordered:
        if (symbol) {
            Icons::applyTo(button, *symbol, title);
        }
        break;
    case ButtonStyle::borderedProminent:
        button->setStyleSheet(prominentStyleSheet());
        if (symbol) {
            Icons::applyTo(button, Icons::tinted(*symbol, Qt::white), title);
        }
        break;
    }
    return button;
}

void takeFocusByTabOnly(QAbstractButton* button) {
    button->setFocusPolicy(Qt::TabFocus);
    new FocusRing(button);
}

} // namespace tavrin
