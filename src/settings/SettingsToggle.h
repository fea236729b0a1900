#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace tavrin {

// A switch of the settings window: a check box titled in the subheadline font, semibold, with
// its help text below in the caption font and the secondary colour, aligned with the title.
// toggledByUser carries only the user's clicks; setChecked from code emits nothing.
class SettingsToggle : public QWidget {
    Q_OBJECT
public:
    SettingsToggle(const QString& title, const QString& help, QWidget* parent = nullptr);

    QCheckBox* checkBox() const { return checkBox_; }

    bool isChecked() const;
    void setChecked(bool checked);

signals:
    void toggledByUser(bool checked);

private:
    QCheckBox* checkBox_;
    QLabel* helpLabel_;
};

} // namespace tavrin
