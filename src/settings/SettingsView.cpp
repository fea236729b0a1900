/*
 * Builds the settings page inside a vertical scroll area: a header with the title, the pills and a
 * hidden save-failure label, then an AdaptiveGrid of four section cards. refresh fills every
 * control from AppStore and runs after each edit and on AppStore's settingsChanged and
 * settingsSaveFailureChanged signals. User edits enter through signals that code-driven updates do
 * not emit for the toggles, then pass through edit, which hands the change to AppStore and calls
 * refresh. paintEvent draws the window's gradient and accent glow behind the transparent scroll
 * viewport.
 */
#include "settings/SettingsView.h"

#include "library/AppStore.h"
#include "settings/AccountPanel.h"
#include "settings/ScrollPage.h"
#include "settings/SettingsButtons.h"
#include "settings/SettingsPill.h"
#include "settings/SettingsSectionCard.h"
#include "settings/SettingsToggle.h"
#include "widgets/AdaptiveGrid.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SegmentedControl.h"
#include "widgets/SharedColors.h"
#include "widgets/TavrinSlider.h"
#include "widgets/TextStyle.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Pixel sizes of the page: padding around the column, the column's widest width, the narrowest
// grid column, the gap between cards and the gap between controls in a card body.
constexpr int kContentPadding = 20;
constexpr int kMaximumContentWidth = 920;
constexpr int kMinimumColumnWidth = 290;
constexpr int kGridSpacing = 16;
constexpr int kBodySpacing = 14;

// The title style shared by pickers and control labels: subheadline, semibold.
QLabel* makeTitle(const QString& text, QWidget* parent) {
    QLabel* label = makePlainLabel(text, parent);
    label->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    return label;
}

// Help text wraps so that long captions grow downward inside narrow grid columns.
QLabel* makeSecondaryCaption(const QString& text, QWidget* parent) {
    QLabel* label = makePlainLabel(text, parent);
    label->setFont(textFont(TextStyle::caption));
    label->setWordWrap(true);
    SharedColors::setForeground(label, SharedColors::secondaryText());
    return label;
}

// A control's title over its help text, 2 apart.
QWidget* makeControlLabel(const QString& title, const QString& help, QWidget* parent) {
    // The caller adds the widget to a row; its two labels are parented to it.
    auto* widget = new QWidget(parent);
    QVBoxLayout* layout = makeColumnLayout(widget, 2);
    layout->addWidget(makeTitle(title, widget));
    layout->addWidget(makeSecondaryCaption(help, widget));
    return widget;
}

// Callout, semibold. The application font's digits are of equal width.
QFont valueFont() { return textFont(TextStyle::callout, QFont::DemiBold); }

// The button is symbol-only, so the help text serves as both tooltip and accessible name. The
// fallback is given to Icons::applyTo alongside the symbol.
QPushButton* makeStepButton(Icon symbol, const QString& fallback, const QString& help, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setIconSize(QSize(14, 14));
    Icons::applyTo(button, symbol, fallback);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// The position of `value` in `all`; the result is N when the value is absent.
template <typename Enum, size_t N>
int indexOf(const std::array<Enum, N>& all, Enum value) {
    return static_cast<int>(std::find(all.begin(), all.end(), value) - all.begin());
}

} // namespace

// Builds the header, then the four cards in reading order, then connects to AppStore. The first
// refresh comes last, once every control it sets exists.
SettingsView::SettingsView(AppStore& appStore, AccessStore& accessStore, QWidget* parent)
    : QWidget(parent), appStore_(appStore), accessStore_(accessStore) {
    auto* outer = makeColumnLayout(this, 0);
    scrollArea_ = makeVerticalScrollArea(this);
    outer->addWidget(scrollArea_);

    // One left-aligned column, at most 920 wide, over the window's own background.
    const ScrollPage content = makeLeftAlignedPage(kMaximumContentWidth, kContentPadding, 18);
    QWidget* column = content.column;
    QVBoxLayout* columnLayout = content.layout;

    columnLayout->addWidget(makeHeader());
    // The grid is given a minimum column width and a spacing; the cards are added to it in the
    // order they appear here.
    cardGrid_ = new AdaptiveGrid(kMinimumColumnWidth, kGridSpacing, column);
    cardGrid_->addCard(new SettingsSectionCard(QStringLiteral("General"),
                                               QStringLiteral("Pick how the app opens and how much it should remember."),
                                               Icon::settingsFilled, makeGeneralBody()));
    cardGrid_->addCard(new SettingsSectionCard(QStringLiteral("AI analysis"),
                                               QStringLiteral("Tune when analysis runs and how much detail it returns."),
                                               Icon::sparkles, makeAnalysisBody()));
    // Created without a parent; its card takes it over.
    accountPanel_ = new AccountPanel(accessStore_);
    cardGrid_->addCard(new SettingsSectionCard(
        QStringLiteral("Account"), QStringLiteral("Connect your email to receive verification codes and analysis access."),
        Icon::personFilled, accountPanel_));
    cardGrid_->addCard(new SettingsSectionCard(QStringLiteral("Advanced"),
                                               QStringLiteral("Read-only service details and a full settings reset."),
                                               Icon::sliders, makeAdvancedBody()));
    columnLayout->addWidget(cardGrid_);
    columnLayout->addStretch(1);

    // The page is installed only after the column has all its children.
    setScrollPage(scrollArea_, content.page);
    // The gradient shows through the scroll area.
    scrollArea_->viewport()->setAutoFillBackground(false);
    // A mode switch in the main window moves the start-up pickers.
    connect(&appStore_, &AppStore::settingsChanged, this, &SettingsView::refresh);
    // A failed or recovered save changes only the header label, but refresh redraws every control.
    connect(&appStore_, &AppStore::settingsSaveFailureChanged, this, &SettingsView::refresh);
    // Every control starts from the stored settings; the toggles' setChecked emits nothing, so
    // this first pass writes nothing.
    refresh();
}

// Returns a parentless widget that the constructor adds to the column.
QWidget* SettingsView::makeHeader() {
    auto* header = new QWidget;
    QVBoxLayout* layout = makeColumnLayout(header, 8);
    QLabel* title = makePlainLabel(QStringLiteral("Settings"), header);
    title->setFont(textFont(TextStyle::largeTitle, QFont::Bold));
    layout->addWidget(title);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    pills->addWidget(new SettingsPill(QStringLiteral("Local"), Icon::drive, header));
    pills->addWidget(new SettingsPill(QStringLiteral("Analysis"), Icon::sparkles, header));
    pills->addWidget(new SettingsPill(QStringLiteral("Account"), Icon::accountKey, header));
    pills->addStretch(1);
    layout->addLayout(pills);
    // Shown while the latest change could not be written: it holds for this run only.
    saveFailureLabel_ = makePlainLabel(QString(), header);
    saveFailureLabel_->setObjectName(QStringLiteral("settingsSaveFailure"));
    saveFailureLabel_->setWordWrap(true);
    SharedColors::setForeground(saveFailureLabel_, SharedColors::red());
    saveFailureLabel_->setVisible(false);
    layout->addWidget(saveFailureLabel_);
    return header;
}

// Builds the General card: two start-up pickers, then two toggles. Each control writes its own
// field through edit.
QWidget* SettingsView::makeGeneralBody() {
    auto* body = new QWidget;
    QVBoxLayout* layout = makeColumnLayout(body, kBodySpacing);

    // A titled picker: the title, and 8 below it the segments.
    const auto addPicker = [&](const QString& title, const QStringList& segments) {
        auto* block = new QWidget(body);
        QVBoxLayout* blockLayout = makeColumnLayout(block, 8);
        blockLayout->addWidget(makeTitle(title, block));
        // The picker's accessible name is its title, because the title label is not tied to it.
        auto* picker = SegmentedControl::makePicker(segments, block);
        picker->setAccessibleName(title);
        blockLayout->addWidget(picker, 0, Qt::AlignLeft);
        layout->addWidget(block);
        return picker;
    };
    // The titles are built in kAllAppModes order, so segment i is kAllAppModes[i]; the mode
    // handler relies on this.
    QStringList modeTitles;
    for (const AppMode mode : kAllAppModes) {
        modeTitles.append(title(mode));
    }
    appModePicker_ = addPicker(QStringLiteral("Startup app mode"), modeTitles);
    reviewModePicker_ = addPicker(QStringLiteral("Startup review view"), {QStringLiteral("Grid"), QStringLiteral("Preview")});
    // The opacity effect lets refresh dim this picker while Review is not the start-up mode.
    reviewModePicker_->setGraphicsEffect(new QGraphicsOpacityEffect(reviewModePicker_));

    useSystemThemeToggle_ = new SettingsToggle(QStringLiteral("Use system theme"),
                                               QStringLiteral("Follow the Linux appearance instead of forcing a custom theme."),
                                               body);
    rememberLastFolderToggle_ = new SettingsToggle(QStringLiteral("Remember last folder/library"),
                                                   QStringLiteral("Restore the previous browsing context when you relaunch."),
                                                   body);
    layout->addWidget(useSystemThemeToggle_);
    layout->addWidget(rememberLastFolderToggle_);

    // at throws std::out_of_range for an index outside the array, so every segment must have a
    // matching mode.
    connect(appModePicker_, &SegmentedControl::currentIndexEdited, this,
            [this](int index) { edit([index](AppSettings& s) { s.general.defaultAppMode = kAllAppModes.at(index); }); });
    // The segment order "Grid", "Preview" must match kAllReviewModes.
    connect(reviewModePicker_, &SegmentedControl::currentIndexEdited, this, [this](int index) {
        edit([index](AppSettings& s) { s.general.defaultReviewMode = kAllReviewModes.at(index); });
    });
    connect(useSystemThemeToggle_, &SettingsToggle::toggledByUser, this,
            [this](bool on) { edit([on](AppSettings& s) { s.general.useSystemTheme = on; }); });
    connect(rememberLastFolderToggle_, &SettingsToggle::toggledByUser, this,
            [this](bool on) { edit([on](AppSettings& s) { s.general.rememberLastFolder = on; }); });
    return body;
}

// Builds the AI analysis card: two toggles, the maximum-tags stepper and the confidence slider
// with its note.
QWidget* SettingsView::makeAnalysisBody() {
    auto* body = new QWidget;
    QVBoxLayout* layout = makeColumnLayout(body, kBodySpacing);

    analysisEnabledToggle_ = new SettingsToggle(
        QStringLiteral("Enable AI analysis"),
        QStringLiteral("Turn the feature on or off without changing your other preferences."), body);
    analyzeAfterImportToggle_ = new SettingsToggle(QStringLiteral("Run automatically after import"),
                                                   QStringLiteral("Queue analysis right after a batch finishes importing."),
                                                   body);
    layout->addWidget(analysisEnabledToggle_);
    layout->addWidget(analyzeAfterImportToggle_);

    // Maximum tags: the label, then the stepper at the right.
    auto* tagsRow = new QHBoxLayout;
    tagsRow->setSpacing(10);
    tagsRow->addWidget(makeControlLabel(QStringLiteral("Maximum tags per image"),
                                        QStringLiteral("Limits how many tags the model can surface for a single photo."),
                                        body),
                       1, Qt::AlignTop);
    // A minus sign is passed as the fallback for Icons::applyTo.
    fewerTagsButton_ = makeStepButton(Icon::minus, QStringLiteral("−"), QStringLiteral("Fewer tags"), body);
    maximumTagsLabel_ = makePlainLabel(QString(), body);
    maximumTagsLabel_->setFont(valueFont());
    // The minimum width keeps the buttons from shifting when the number goes from one digit to
    // two.
    maximumTagsLabel_->setMinimumWidth(32);
    maximumTagsLabel_->setAlignment(Qt::AlignCenter);
    moreTagsButton_ = makeStepButton(Icon::plus, QStringLiteral("+"), QStringLiteral("More tags"), body);
    tagsRow->addWidget(fewerTagsButton_, 0, Qt::AlignTop);
    tagsRow->addWidget(maximumTagsLabel_, 0, Qt::AlignTop | Qt::AlignHCenter);
    tagsRow->addWidget(moreTagsButton_, 0, Qt::AlignTop);
    layout->addLayout(tagsRow);

    // Minimum confidence: label and value, the slider, and the note on what is sent.
    auto* confidence = new QWidget(body);
    QVBoxLayout* confidenceLayout = makeColumnLayout(confidence, 8);
    auto* confidenceRow = new QHBoxLayout;
    confidenceRow->addWidget(makeControlLabel(QStringLiteral("Minimum confidence"),
                                              QStringLiteral("Filters out weak predictions and keeps the tag set cleaner."),
                                              confidence),
                             1, Qt::AlignTop);
    confidenceLabel_ = makePlainLabel(QString(), confidence);
    confidenceLabel_->setFont(valueFont());
    SharedColors::setForeground(confidenceLabel_, SharedColors::secondaryText());
    confidenceRow->addWidget(confidenceLabel_, 0, Qt::AlignTop);
    confidenceLayout->addLayout(confidenceRow);
    // Runs from 0 to 1 in AppStore's confidence step; editMinimumConfidence rounds what it reports
    // before writing.
    confidenceSlider_ = new TavrinSlider(0, 1, AppStore::kConfidenceStep, confidence);
    confidenceSlider_->setAccessibleName(QStringLiteral("Minimum confidence"));
    confidenceLayout->addWidget(confidenceSlider_);
    auto* note = new QHBoxLayout;
    note->setContentsMargins(0, 2, 0, 0);
    note->setSpacing(8);
    auto* noteSymbol = new QLabel(confidence);
    // Rendered for the widget's device pixel ratio at construction time.
    noteSymbol->setPixmap(Icons::pixmap(Icon::photosAngled, 14, SharedColors::accent(),
                                        devicePixelRatioF()));
    note->addWidget(noteSymbol, 0, Qt::AlignTop);
    note->addWidget(makeSecondaryCaption(
                        QStringLiteral("AI analysis uses a small preview image instead of the original RAW file."),
                        confidence),
                    1);
    confidenceLayout->addLayout(note);
    layout->addWidget(confidence);

    connect(analysisEnabledToggle_, &SettingsToggle::toggledByUser, this,
            [this](bool on) { edit([on](AppSettings& s) { s.aiAnalysis.enabled = on; }); });
    connect(analyzeAfterImportToggle_, &SettingsToggle::toggledByUser, this,
            [this](bool on) { edit([on](AppSettings& s) { s.aiAnalysis.analyzeAutomaticallyAfterImport = on; }); });
    // The step handlers go through adjustMaximumTags, not edit, so a press at a bound neither
    // writes nor refreshes.
    connect(fewerTagsButton_, &QPushButton::clicked, this, [this] { adjustMaximumTags(-1); });
    connect(moreTagsButton_, &QPushButton::clicked, this, [this] { adjustMaximumTags(+1); });
    // The slider's valueEdited signal is taken as the user's edit; refresh moves the slider with
    // setValue.
    connect(confidenceSlider_, &TavrinSlider::valueEdited, this, &SettingsView::editMinimumConfidence);
    return body;
}

// Builds the Advanced card: the read-only service URL, a divider and the reset button with its
// warning.
QWidget* SettingsView::makeAdvancedBody() {
    auto* body = new QWidget;
    QVBoxLayout* layout = makeColumnLayout(body, kBodySpacing);

    auto* service = new QWidget(body);
    QVBoxLayout* serviceLayout = makeColumnLayout(service, 4);
    serviceLayout->addWidget(makeTitle(QStringLiteral("Access API base URL"), service));
    baseURLLabel_ = makePlainLabel(QString(), service);
    // A fixed-width font at the callout's pixel size, so the URL matches the surrounding text
    // size.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(textFont(TextStyle::callout).pixelSize());
    baseURLLabel_->setFont(mono);
    baseURLLabel_->setWordWrap(true);
    // The URL can be selected with the mouse to copy it, but not edited.
    baseURLLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SharedColors::setForeground(baseURLLabel_, SharedColors::secondaryText());
    serviceLayout->addWidget(baseURLLabel_);
    layout->addWidget(service);

    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    SharedColors::setForeground(divider, SharedColors::white(0.12));
    layout->addWidget(divider);

    auto* reset = new QWidget(body);
    QVBoxLayout* resetLayout = makeColumnLayout(reset, 8);
    resetLayout->addWidget(makeSecondaryCaption(
        QStringLiteral("Resetting restores the app defaults, including analysis preferences and startup mode."), reset));
    resetButton_ = makeSettingsButton(QStringLiteral("Reset settings"), Icon::revert,
                                      SettingsButtonRole::destructive, reset);
    resetLayout->addWidget(resetButton_, 0, Qt::AlignLeft);
    layout->addWidget(reset);

    // No confirmation step: one click resets and saves.
    connect(resetButton_, &QPushButton::clicked, this, &SettingsView::resetSettings);
    return body;
}

// Sets every control from one copy of the settings and then updates the failure label. It is safe
// to call at any time after construction.
void SettingsView::refresh() {
    const AppSettings settings = appStore_.settings();
    // The index comes from the order of kAllAppModes and kAllReviewModes, the same order that the
    // segments and handlers use.
    appModePicker_->setCurrentIndex(indexOf(kAllAppModes, settings.general.defaultAppMode));
    reviewModePicker_->setCurrentIndex(indexOf(kAllReviewModes, settings.general.defaultReviewMode));
    // The start-up review view only matters when Review is the start-up mode.
    const bool reviewFirst = settings.general.defaultAppMode == AppMode::review;
    reviewModePicker_->setEnabled(reviewFirst);
    // The graphics effect is always the QGraphicsOpacityEffect installed in makeGeneralBody.
    static_cast<QGraphicsOpacityEffect*>(reviewModePicker_->graphicsEffect())
        ->setOpacity(reviewFirst ? 1.0 : kDisabledPickerOpacity);
    // setChecked emits no toggledByUser, so refreshing does not write the value back.
    useSystemThemeToggle_->setChecked(settings.general.useSystemTheme);
    rememberLastFolderToggle_->setChecked(settings.general.rememberLastFolder);

    analysisEnabledToggle_->setChecked(settings.aiAnalysis.enabled);
    analyzeAfterImportToggle_->setChecked(settings.aiAnalysis.analyzeAutomaticallyAfterImport);
    // A file value outside 1…30 is shown as it is; the buttons pull it into the range.
    const int tags = settings.aiAnalysis.maximumTagsPerImage;
    setPlainText(maximumTagsLabel_, QString::number(tags));
    // AppStore decides which buttons are enabled from the shown value, so a button that can no
    // longer move the value is greyed out.
    fewerTagsButton_->setEnabled(AppStore::canDecreaseMaximumTags(tags));
    moreTagsButton_->setEnabled(AppStore::canIncreaseMaximumTags(tags));
    const double confidence = settings.aiAnalysis.minimumConfidence;
    // Shown in the user's locale with two decimals: 0.3 shows as "0.30" in English and "0,30" in
    // German.
    setPlainText(confidenceLabel_, QLocale().toString(confidence, 'f', 2));
    confidenceSlider_->setValue(confidence);

    setPlainText(baseURLLabel_, settings.accessAPIBaseURL);

    const QString& failure = appStore_.settingsSaveFailure();
    // An empty failure means the last write worked: the label is cleared and hidden.
    setPlainText(saveFailureLabel_, failure.isEmpty() ? QString() : QStringLiteral("Not saved. ") + failure);
    saveFailureLabel_->setVisible(!failure.isEmpty());
}

// Refreshes right away, so the view shows the stored result even before AppStore's signal arrives.
void SettingsView::edit(const std::function<void(AppSettings&)>& change) {
    appStore_.updateSettings(change);
    refresh();
}

// The value is rounded to hundredths before writing: a raw 0.30000000000000004 becomes
// round(30.000000000000004) / 100 = 0.3.
void SettingsView::editMinimumConfidence(double value) {
    // Each step of a drag is written once; moves within a step write nothing. The slider's steps
    // are whole hundredths, kept exact in the file (0.3, not 0.30000000000000004).
    const double rounded = std::round(value * 100.0) / 100.0;
    // When the rounded value equals the stored one within 1e-9, the drag is still within the same
    // step, so nothing is written.
    if (std::abs(rounded - appStore_.settings().aiAnalysis.minimumConfidence) < 1e-9) {
        return;
    }
    edit([rounded](AppSettings& s) { s.aiAnalysis.minimumConfidence = rounded; });
}

// AppStore reports whether it wrote; refresh runs only then.
void SettingsView::adjustMaximumTags(int delta) {
    if (appStore_.adjustMaximumTags(delta)) {
        refresh();
    }
}

// After a reset, refresh moves every control to its default and shows any save failure.
void SettingsView::resetSettings() {
    appStore_.resetSettings();
    refresh();
}

// Draws the whole background here, because the scroll viewport does not fill its own background.
void SettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    // An opaque fill first, so the gradient's translucent end blends over the window colour, not
    // over what lies beneath.
    painter.fillRect(bounds, SharedColors::windowBackground());
    // The diagonal runs from the top-left to the bottom-right, ending in the under-page colour at
    // 85% opacity.
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    gradient.setColorAt(0, SharedColors::windowBackground());
    gradient.setColorAt(1, SharedColors::withOpacity(SharedColors::underPageBackground(), 0.85));
    painter.fillRect(bounds, gradient);

    // A soft accent glow up and to the right of the centre: a 260-point disc blurred by 50.
    const QPointF centre = bounds.center() + QPointF(180, -180);
    constexpr qreal discRadius = 130;
    constexpr qreal blur = 50;
    // The gradient radius is 130 + 50 = 180; the ellipse drawn below has the same radius, so the
    // glow ends where it does.
    QRadialGradient glow(centre, discRadius + blur);
    const QColor accent = SharedColors::withOpacity(SharedColors::accent(), 0.08);
    QColor clear = accent;
    clear.setAlpha(0);
    glow.setColorAt(0, accent);
    // The stops are at (130 − 50) / 180 ≈ 0.44 and 130 / 180 ≈ 0.72. The colour is full out to 80,
    // steps down at the disc's edge at 130 and fades to clear by 180.
    glow.setColorAt((discRadius - blur) / (discRadius + blur), accent);
    glow.setColorAt(discRadius / (discRadius + blur), SharedColors::withOpacity(accent, 0.5));
    glow.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    // With no pen set, no outline marks the glow's edge.
    painter.drawEllipse(centre, discRadius + blur, discRadius + blur);
}

} // namespace tavrin

#include "moc_SettingsView.cpp"
