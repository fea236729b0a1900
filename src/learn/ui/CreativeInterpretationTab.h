#pragma once

#include "core/Debouncer.h"
#include "widgets/FileManagerReveal.h"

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

    void setFileRevealer(FileRevealer revealer);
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
    // Many store changes in one turn of the event loop make one refresh on the next.
    Debouncer<> refreshSoon_{std::chrono::milliseconds(0), PendingAction::endsWithOwner};
    int syncedRevision_ = -1;
};

} // namespace tavrin
