#pragma once

#include "LearnWorkflowTestSupport.h"
#include "learn/ui/LearnModeView.h"

#include <memory>

namespace tavrin::test {

// A loaded Learn store over a seeded document, and the Learn mode view on it.
class LearnUiTest : public LearnStoreTest {
protected:
    ~LearnUiTest() override;

    // Seeds the document, loads the store and shows the mode view (which installs no real panel:
    // the folder chooser is replaced by one that chooses nothing).
    LearnModeView& showView(const LearnDocument& document = {}, const QList<LearnInterpretationResult>& results = {});
    // Lets queued refreshes run.
    static void settleEvents();
    QString path(const QString& relative) const { return home.path() + QLatin1Char('/') + relative; }

    std::unique_ptr<LearnModeView> view;
};

} // namespace tavrin::test
