#include "develop/ui/AIProfileChip.h"

#include "learn/workflow/LearnStore.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace tavrin {

AIProfileChip::AIProfileChip(const LearnProfile& profile, int trainedResultCount, QWidget* parent)
    : QAbstractButton(parent), profile_(profile), trainedResultCount_(trainedResultCount),
      trained_(trainedResultCount > 0 || LearnStore::hasTrainedModelFile(profile)) {
    // The name is drawn as plain text by paintEvent; as button text an "&" would become a shortcut.
    setAccessibleName(profile.name);
    setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(isTrained() ? QStringLiteral("Apply this AI profile to the current photo.")
                           : QStringLiteral("Train this profile in Learn first."));
    setAvailable(true);
}

void AIProfileChip::setAvailable(bool available) { setEnabled(isTrained() && available); }

QSize AIProfileChip::sizeHint() const {
    // Fractional advances rounded up, so the name is never clipped by its own chip.
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(profile_.name))) + 2 * horizontalPadding,
                 int(std::ceil(metrics.height())) + 2 * verticalPadding);
}

void AIProfileChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    if (!isTrained()) {
        painter.fillPath(capsule, SharedColors::withOpacity(SharedColors::controlBackground(), 0.7));
        painter.setPen(QPen(SharedColors::white(0.04), 1));
    } else {
        painter.fillPath(capsule, SharedColors::underPageBackground());
        painter.setPen(QPen(SharedColors::withOpacity(SharedColors::accent(), 0.25), 1));
    }
    painter.drawPath(capsule);

    QColor text = isTrained() ? SharedColors::primaryText() : SharedColors::secondaryText();
    if (isTrained() && !isEnabled()) {
        text = SharedColors::withOpacity(text, 0.45); // busy: applying a profile or loading
    } else if (isDown()) {
        text = SharedColors::withOpacity(text, 0.7);
    }
    painter.setPen(text);
    painter.setFont(font());
    // The whole name on one line: a chip is never narrower than its name.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, profile_.name);
}

} // namespace tavrin

#include "moc_AIProfileChip.cpp"
