/*
 * Puts a check box above a word-wrapped help label in the caption font. Only the box's clicked
 * signal is forwarded as toggledByUser. QCheckBox emits clicked for user activation but not for
 * setChecked, so code can set the state without it counting as an edit.
 */
#include "settings/SettingsToggle.h"

#include "settings/ScrollPage.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace tavrin {

SettingsToggle::SettingsToggle(const QString& title, const QString& help, QWidget* parent)
    : QWidget(parent), checkBox_(new QCheckBox(title, this)), helpLabel_(makePlainLabel(help, this)) {
    QVBoxLayout* layout = makeColumnLayout(this, 2);
    checkBox_->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    helpLabel_->setFont(textFont(TextStyle::caption));
    helpLabel_->setWordWrap(true);
    SharedColors::setForeground(helpLabel_, SharedColors::secondaryText());
    // The help text lines up with the title, past the box.
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, checkBox_) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, checkBox_);
    helpLabel_->setContentsMargins(indent, 0, 0, 0);
    // Aligned left, the box keeps its size hint instead of spanning the row, so a click on the
    // empty space to its right does not toggle it.
    layout->addWidget(checkBox_, 0, Qt::AlignLeft);
    layout->addWidget(helpLabel_);
    // clicked carries the new checked state, which goes out unchanged as toggledByUser's argument.
    connect(checkBox_, &QCheckBox::clicked, this, &SettingsToggle::toggledByUser);
}

bool SettingsToggle::isChecked() const { return checkBox_->isChecked(); }

// setChecked emits toggled but not clicked, so this never emits toggledByUser.
void SettingsToggle::setChecked(bool checked) { checkBox_->setChecked(checked); }

} // namespace tavrin

#include "moc_SettingsToggle.cpp"
