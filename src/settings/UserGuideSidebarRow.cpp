/*
 * Draws one sidebar row of the guide by hand and turns a left press and release inside it into
 * clicked. The title, subtitle and symbol all come from guideContent for the row's section, so the
 * row itself holds only its section and the two flags selected_ and pressed_. Sizing and painting
 * share one geometry: textWidth gives the text column, subtitleLines wraps the subtitle into it,
 * and heightForWidth and paintEvent measure the same fonts and lines, so the height a layout
 * grants matches what is drawn. An accessibility factory, installed when the first row is built,
 * exposes each row as a list item.
 */
#include "settings/UserGuideSidebarRow.h"

#include "widgets/Icons.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace tavrin {

namespace {

constexpr int kVerticalMargin = 9;
constexpr int kHorizontalMargin = 10;
constexpr int kSpacing = 12;
// The symbol is centred in a column wider than itself: (22 − 15) / 2 leaves 3.5 px on each side.
constexpr int kSymbolColumn = 22;
constexpr int kSymbolSize = 15;
constexpr int kLineSpacing = 3;
// Wrapped text past this many lines is folded into the last line and elided there.
constexpr int kMaximumSubtitleLines = 2;
constexpr qreal kCornerRadius = 12;

// The row's symbol and texts as one list item, selected or not.
class SidebarRowAccessible final : public QAccessibleWidget {
public:
    explicit SidebarRowAccessible(UserGuideSidebarRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    // Name and Description carry the title and subtitle, so a screen reader gets the section's
    // texts even though they are only painted; other kinds fall back to the widget's defaults.
    QString text(QAccessible::Text kind) const override {
        const auto* row = static_cast<const UserGuideSidebarRow*>(widget());
        switch (kind) {
        case QAccessible::Name: return row->title();
        case QAccessible::Description: return row->subtitle();
        default: return QAccessibleWidget::text(kind);
        }
    }

    // Every row reports itself selectable, and the selected flag is read from the row, so it
    // always matches what paintEvent shows.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<const UserGuideSidebarRow*>(widget())->isSelected();
        return state;
    }
};

// Answers only for UserGuideSidebarRow widgets; returning null leaves every other class to the
// other installed factories.
QAccessibleInterface* sidebarRowAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(UserGuideSidebarRow::staticMetaObject.className()) && object->isWidgetType()) {
        return new SidebarRowAccessible(static_cast<UserGuideSidebarRow*>(object));
    }
    return nullptr;
}

} // namespace

UserGuideSidebarRow::UserGuideSidebarRow(UserGuideSection section, QWidget* parent)
    : QWidget(parent), section_(section) {
    // A function-local static runs the lambda once per process, so the factory is installed a
    // single time however many rows are built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(sidebarRowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Fixed vertical policy with height-for-width: the layout picks the row's width and then asks
    // heightForWidth for the height, which grows with the subtitle's line count.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

QString UserGuideSidebarRow::title() const { return guideContent(section_).title; }
QString UserGuideSidebarRow::subtitle() const { return guideContent(section_).subtitle; }

QFont UserGuideSidebarRow::titleFont() const {
    // The title font depends on selected_, so anything that measures or paints must read it after
    // setSelected has changed the flag.
    return textFont(TextStyle::callout, selected_ ? QFont::DemiBold : QFont::Normal);
}

QFont UserGuideSidebarRow::subtitleFont() const { return textFont(TextStyle::caption); }

void UserGuideSidebarRow::setSelected(bool selected) {
    // An unchanged selection returns early, so no repaint and no accessibility event is sent for
    // it.
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    update();
    // Only the selected bit is set in the change mask, telling assistive technology which flag
    // moved; the new value is read back through state().
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

int UserGuideSidebarRow::textWidth(int rowWidth) const {
    // Row width minus both margins, the symbol column and the spacing: 260 gives 260 − 20 − 22 −
    // 12 = 206. Clamped to 1 so a very narrow row never lays text out at zero or negative width.
    return std::max(1, rowWidth - 2 * kHorizontalMargin - kSymbolColumn - kSpacing);
}

QStringList UserGuideSidebarRow::subtitleLines(int width) const {
    const QString text = subtitle();
    QTextLayout layout(text, subtitleFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With kMaximumSubtitleLines at 2 this fires on the second line: it takes everything from
        // that line's start, so text that would wrap onto a third line ends in an ellipsis
        // instead.
        if (lines.size() == kMaximumSubtitleLines - 1) {
            // The last line allowed takes the rest of the text, elided.
            const QString rest = text.mid(line.textStart());
            lines.append(QFontMetrics(subtitleFont()).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // Earlier lines keep only their own slice; trimming drops the space the wrap broke at.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList UserGuideSidebarRow::subtitleLines() const { return subtitleLines(textWidth(width())); }

int UserGuideSidebarRow::heightForWidth(int width) const {
    const int lines = static_cast<int>(subtitleLines(textWidth(width)).size());
    // Worked: with a 16 px title font and a caption line spacing of 14, two subtitle lines give 16
    // + 3 + 28 = 47, and the row is 18 + 47 = 65 px tall; the 15 px symbol only decides the height
    // when the texts are shorter.
    const int texts = QFontMetrics(titleFont()).height() + kLineSpacing + lines * QFontMetrics(subtitleFont()).lineSpacing();
    return 2 * kVerticalMargin + std::max(kSymbolSize, texts);
}

QSize UserGuideSidebarRow::sizeHint() const {
    constexpr int width = 260;
    return {width, heightForWidth(width)};
}

QSize UserGuideSidebarRow::minimumSizeHint() const {
    // The narrowest row still leaves a 40 px text column: 20 + 22 + 12 + 40 = 94.
    const int width = 2 * kHorizontalMargin + kSymbolColumn + kSpacing + 40;
    return {width, heightForWidth(width)};
}

void UserGuideSidebarRow::mousePressEvent(QMouseEvent* event) {
    // Records whether the press was the left button; accepting keeps the press from reaching the
    // parent.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void UserGuideSidebarRow::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press on this row and a left release still inside its rect, so dragging
    // out before releasing cancels it; pressed_ is reset either way.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) {
        emit clicked(section_);
    }
}

void UserGuideSidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        // Inset by half a pixel so the one-pixel outline falls on pixel centres and is not cut off
        // at the widget's edge.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
        painter.fillPath(shape, SharedColors::withOpacity(SharedColors::accent(), 0.12));
        painter.setPen(QPen(SharedColors::withOpacity(SharedColors::accent(), 0.22), 1));
        painter.drawPath(shape);
    }

    const QRect content = rect().adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
    const QColor symbolColor = selected_ ? SharedColors::accent() : SharedColors::secondaryText();
    const QPixmap symbol = Icons::pixmap(guideContent(section_).symbol, kSymbolSize, symbolColor, devicePixelRatioF());
    painter.drawPixmap(QPointF(content.left() + (kSymbolColumn - kSymbolSize) / 2.0,
                               content.top() + (content.height() - kSymbolSize) / 2.0),
                       symbol);

    const int textLeft = content.left() + kSymbolColumn + kSpacing;
    // The lines are recomputed at the current width, so they match what heightForWidth counted for
    // that width.
    const int width = textWidth(this->width());
    const QStringList lines = subtitleLines(width);
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    const int textHeight = titleMetrics.height() + kLineSpacing + static_cast<int>(lines.size()) * subtitleMetrics.lineSpacing();
    // The text block is centred vertically; when it is taller than the content area it starts at
    // the top rather than above it.
    int y = content.top() + std::max(0, (content.height() - textHeight) / 2);
    painter.setFont(titleFont());
    painter.setPen(SharedColors::primaryText());
    // The title stays on one line and is elided at the right; only the subtitle wraps.
    painter.drawText(QRect(textLeft, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title(), Qt::ElideRight, width));
    y += titleMetrics.height() + kLineSpacing;
    painter.setFont(subtitleFont());
    painter.setPen(SharedColors::secondaryText());
    for (const QString& line : lines) {
        painter.drawText(QRect(textLeft, y, width, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        // Each subtitle line advances by the font's line spacing, the same step heightForWidth
        // used.
        y += subtitleMetrics.lineSpacing();
    }
}

} // namespace tavrin

#include "moc_UserGuideSidebarRow.cpp"
