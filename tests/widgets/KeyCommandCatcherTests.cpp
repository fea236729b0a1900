#include "widgets/KeyCommandCatcher.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// The enclosing screen: records the keys that reach it.
class Host : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta) {
            keys.append(key);
        }
    }
};

class KeyCommandCatcherTest : public ::testing::Test {
protected:
    KeyCommandCatcherTest() {
        auto* layout = new QVBoxLayout(&host);
        field = new QLineEdit(&host);
        layout->addWidget(field);
        catcher = new KeyCommandCatcher(callbacks(), token, &host);
        layout->addWidget(catcher);
        host.show();
    }

    KeyCommandCallbacks callbacks() {
        KeyCommandCallbacks c;
        c.onEscape = [this] { calls.append("escape"); };
        c.onCommandA = [this] { calls.append("commandA"); };
        c.onReturn = [this] { calls.append("return"); };
        c.onUp = [this] { calls.append("up"); };
        c.onDown = [this] { calls.append("down"); };
        return c;
    }

    bool catcherHasFocus() const { return host.focusWidget() == catcher; }

    Host host;
    QLineEdit* field;
    KeyCommandCatcher* catcher;
    QUuid token = QUuid::createUuid();
    QStringList calls;
};

TEST_F(KeyCommandCatcherTest, TakesFocusWhenShownAndForEachNewToken) {
    EXPECT_TRUE(catcherHasFocus());
    EXPECT_EQ(catcher->lastFocusToken(), token);

    field->setFocus();
    catcher->apply(callbacks(), token); // new callbacks, same token
    EXPECT_EQ(host.focusWidget(), field);

    catcher->apply(callbacks(), QUuid::createUuid());
    EXPECT_TRUE(catcherHasFocus());

    field->setFocus();
    catcher->apply(callbacks(), std::nullopt); // a token to none is a change
    EXPECT_TRUE(catcherHasFocus());

    field->setFocus();
    catcher->apply(callbacks(), std::nullopt); // none to none is not
    EXPECT_EQ(host.focusWidget(), field);
}

TEST_F(KeyCommandCatcherTest, CreatedOutsideAWindowTakesFocusOncePlacedInOne) {
    auto* late = new KeyCommandCatcher(callbacks(), std::nullopt);
    field->setFocus();
    host.layout()->addWidget(late);
    late->show();
    EXPECT_EQ(host.focusWidget(), late);
}

TEST_F(KeyCommandCatcherTest, MapsKeysWhateverTheModifiers) {
    QTest::keyClick(catcher, Qt::Key_Return);
    QTest::keyClick(catcher, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(catcher, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(catcher, Qt::Key_Escape);
    QTest::keyClick(catcher, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(catcher, Qt::Key_Down);
    QTest::keyClick(catcher, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(catcher, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls, QStringList({"return", "return", "return", "escape", "up", "down", "commandA", "commandA"}));
    EXPECT_TRUE(host.keys.isEmpty());
}

TEST_F(KeyCommandCatcherTest, LeftAndRightPassOnWithoutCallbacksWhileConsumedKeysNeverDo) {
    catcher->apply({}, token); // no callbacks at all
    QTest::keyClick(catcher, Qt::Key_Up);
    QTest::keyClick(catcher, Qt::Key_Down);
    QTest::keyClick(catcher, Qt::Key_Return);
    QTest::keyClick(catcher, Qt::Key_Escape);
    QTest::keyClick(catcher, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(host.keys.isEmpty());

    QTest::keyClick(catcher, Qt::Key_Left);
    QTest::keyClick(catcher, Qt::Key_Right);
    QTest::keyClick(catcher, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(catcher, Qt::Key_X);
    EXPECT_EQ(host.keys, QList<int>({Qt::Key_Left, Qt::Key_Right, Qt::Key_B, Qt::Key_X}));
    EXPECT_TRUE(calls.isEmpty());

    KeyCommandCallbacks arrows;
    arrows.onLeft = [this] { calls.append("left"); };
    arrows.onRight = [this] { calls.append("right"); };
    catcher->apply(arrows, token);
    host.keys.clear();
    QTest::keyClick(catcher, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(catcher, Qt::Key_Right);
    EXPECT_EQ(calls, QStringList({"left", "right"}));
    EXPECT_TRUE(host.keys.isEmpty());
}

TEST_F(KeyCommandCatcherTest, ConsumedKeysComeBeforeApplicationShortcuts) {
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    int shortcutEscapes = 0;
    int shortcutLefts = 0;
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &host);
    QObject::connect(escape, &QShortcut::activated, [&] { ++shortcutEscapes; });
    auto* left = new QShortcut(QKeySequence(Qt::Key_Left), &host);
    QObject::connect(left, &QShortcut::activated, [&] { ++shortcutLefts; });

    QTest::keyClick(catcher, Qt::Key_Escape);
    QTest::keyClick(catcher, Qt::Key_Left); // no callback: the shortcut may have it
    EXPECT_EQ(calls, QStringList({"escape"}));
    EXPECT_EQ(shortcutEscapes, 0);
    EXPECT_EQ(shortcutLefts, 1);
}

TEST_F(KeyCommandCatcherTest, ACallbackMayDeleteTheScreenThatHoldsTheCatcher) {
    auto* screen = new QWidget(&host);
    host.layout()->addWidget(screen);
    QPointer<KeyCommandCatcher> inner = new KeyCommandCatcher(screen);
    KeyCommandCallbacks c;
    c.onEscape = [screen] { delete screen; };
    inner->setCallbacks(c);
    screen->show();
    QTest::keyClick(inner.data(), Qt::Key_Escape);
    EXPECT_TRUE(inner.isNull());
}

} // namespace
} // namespace tavrin
