#pragma once

#include "catalog/AppSettings.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tavrin {

class AccessStore;
class AccountPanel;
class AdaptiveGrid;
class AppStore;
class SegmentedControl;
class SettingsToggle;
class TavrinSlider;

// The settings window's content: a header and four cards (General, AI analysis, Account,
// Advanced) in a scrolling two-column grid over a soft gradient. Every control shows its field
// of the current settings and writes a change at once through the settings saver: no apply
// button, no undo, no confirmation, not even for the reset. The access service's address is
// shown, never edited.
//
// The view keeps no settings of its own: it reads the application state's whenever it redraws,
// which it does whenever they change (a mode switch in the main window moves the start-up
// pickers) and after each of its own writes.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    // The stores are the composition root's and outlive the view.
    SettingsView(AppStore& appStore, AccessStore& accessStore, QWidget* parent = nullptr);

    // Redraws every control from the current settings.
    void refresh();

    // The maximum-tags buttons: -1 or +1, pulled into 1…30; an unchanged value writes nothing.
    void adjustMaximumTags(int delta);
    // Every preference back to its default and saved; the stored session stays.
    void resetSettings();

    QScrollArea* scrollArea() const { return scrollArea_; }
    AdaptiveGrid* cardGrid() const { return cardGrid_; }
    AccountPanel* accountPanel() const { return accountPanel_; }
    SegmentedControl* appModePicker() const { return appModePicker_; }
    SegmentedControl* reviewModePicker() const { return reviewModePicker_; }
    SettingsToggle* useSystemThemeToggle() const { return useSystemThemeToggle_; }
    SettingsToggle* rememberLastFolderToggle() const { return rememberLastFolderToggle_; }
    SettingsToggle* analysisEnabledToggle() const { return analysisEnabledToggle_; }
    SettingsToggle* analyzeAfterImportToggle() const { return analyzeAfterImportToggle_; }
    QPushButton* fewerTagsButton() const { return fewerTagsButton_; }
    QPushButton* moreTagsButton() const { return moreTagsButton_; }
    QLabel* maximumTagsLabel() const { return maximumTagsLabel_; }
    TavrinSlider* confidenceSlider() const { return confidenceSlider_; }
    QLabel* confidenceLabel() const { return confidenceLabel_; }
    QLabel* baseURLLabel() const { return baseURLLabel_; }
    // Why the latest change could not be saved; hidden while the file holds what is shown.
    QLabel* saveFailureLabel() const { return saveFailureLabel_; }
    QPushButton* resetButton() const { return resetButton_; }

    // The opacity of the start-up review picker while the start-up mode is not Review.
    static constexpr double kDisabledPickerOpacity = 0.45;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeGeneralBody();
    QWidget* makeAnalysisBody();
    QWidget* makeAdvancedBody();
    // Writes one change, then redraws.
    void edit(const std::function<void(AppSettings&)>& change);
    void editMinimumConfidence(double value);

    AppStore& appStore_;
    AccessStore& accessStore_;
    QScrollArea* scrollArea_ = nullptr;
    AdaptiveGrid* cardGrid_ = nullptr;
    AccountPanel* accountPanel_ = nullptr;
    SegmentedControl* appModePicker_ = nullptr;
    SegmentedControl* reviewModePicker_ = nullptr;
    SettingsToggle* useSystemThemeToggle_ = nullptr;
    SettingsToggle* rememberLastFolderToggle_ = nullptr;
    SettingsToggle* analysisEnabledToggle_ = nullptr;
    SettingsToggle* analyzeAfterImportToggle_ = nullptr;
    QPushButton* fewerTagsButton_ = nullptr;
    QPushButton* moreTagsButton_ = nullptr;
    QLabel* maximumTagsLabel_ = nullptr;
    TavrinSlider* confidenceSlider_ = nullptr;
    QLabel* confidenceLabel_ = nullptr;
    QLabel* baseURLLabel_ = nullptr;
    QLabel* saveFailureLabel_ = nullptr;
    QPushButton* resetButton_ = nullptr;
};

} // namespace tavrin
