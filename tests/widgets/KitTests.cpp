#include "widgets/ElidedLabel.h"
#include "widgets/FileManagerReveal.h"

#include <QDBusMessage>
#include <QUrl>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(FileManagerRevealTest, PathsTravelAsOneFileURLWithoutAShellAndTheFolderOpensWhenNoFileManagerAnswers) {
    const QString path = QStringLiteral("/tmp/My Photos/\"quoted\" name; rm -rf ~.jpg");
    const QDBusMessage message = FileManagerReveal::showItemsMessage(path);
    EXPECT_EQ(message.service(), QStringLiteral("org.freedesktop.FileManager1"));
    EXPECT_EQ(message.member(), QStringLiteral("ShowItems"));
    ASSERT_EQ(message.arguments().size(), 2);
    const QStringList uris = message.arguments()[0].toStringList();
    ASSERT_EQ(uris.size(), 1);
    EXPECT_EQ(QUrl(uris[0]).toLocalFile(), path);
    EXPECT_FALSE(uris[0].contains(QLatin1Char(' ')));

    QList<QUrl> opened;
    int calls = 0;
    EXPECT_TRUE(FileManagerReveal::reveal(
        path, [&](const QDBusMessage&) { return ++calls, true; }, [&](const QUrl& url) { return opened.append(url), true; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(FileManagerReveal::reveal(
        path, [&](const QDBusMessage&) { return ++calls, false; }, [&](const QUrl& url) { return opened.append(url), true; }));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), QStringLiteral("/tmp/My Photos"));
    // Neither answers: the caller learns the file was not shown.
    EXPECT_FALSE(FileManagerReveal::reveal(
        path, [&](const QDBusMessage&) { return false; }, [&](const QUrl&) { return false; }));
    EXPECT_FALSE(FileManagerReveal::reveal(QString(), [&](const QDBusMessage&) { return true; }, {}));
}

TEST(ElidedLabelTest, ALongNameKeepsBothEndsOnOneLine) {
    const QString name = QStringLiteral("2024-06-01 Holiday in the mountains <b>final</b>");
    ElidedLabel label(name);
    label.show();
    label.resize(label.fontMetrics().horizontalAdvance(QStringLiteral("2024-06-01 Hol")), 20);
    const QString shown = label.shownText();
    EXPECT_TRUE(shown.contains(QStringLiteral("…")));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("20")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(">")));
    label.resize(2000, 20);
    EXPECT_EQ(label.shownText(), label.text());
    EXPECT_EQ(label.text(), name);
}

} // namespace
} // namespace tavrin
