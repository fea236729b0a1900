#pragma once

#include "learn/ui/LearnFileRevealer.h"

#include <QUuid>
#include <QWidget>
#include <optional>

namespace tavrin {

class CreativeInterpretationProcessCard;
class CreativeInterpretationResultBrowserPane;
class LearnStore;

// The interpretation section: the process card above the result browser. It holds the browser's
// selection, which follows the rule "keep it while listed, else the last result".
class CreativeInterpretationTab : public QWidget {
    Q_OBJECT
public:
    explicit CreativeInterpretationTab(LearnStore& store, QWidget* parent = nullptr);

    void setFileRevealer(LearnFileRevealer revealer);
    const std::optional<QUuid>& selectedBrowserResultID() const { return selectedBrowserResultID_; }
    void setSelectedBrowserResultID(const std::optional<QUuid>& id);

    CreativeInterpretationProcessCard* processCard() const { return processCard_; }
    CreativeInterpretationResultBrowserPane* browserPane() const { return pane_; }

private:
    void scheduleRefresh();
    void refresh();
    void syncSelection();

    LearnStore& store_;
    std::optional<QUuid> selectedBrowserResultID_;
    CreativeInterpretationProcessCard* processCard_;
    CreativeInterpretationResultBrowserPane* pane_;
    bool refreshPending_ = false;
    int syncedRevision_ = -1;
};

} // namespace tavrin
