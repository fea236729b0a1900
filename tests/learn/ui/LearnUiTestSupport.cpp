/*
 * Builds and shows the Learn mode view for a seeded, loaded store, and gives the UI tests a way to
 * let queued work run.
 */
#include "LearnUiTestSupport.h"

#include "learn/workflow/LearnStore.h"

#include <QCoreApplication>

namespace tavrin::test {

// The view was built on the store, so it is reset before the base-class teardown.
LearnUiTest::~LearnUiTest() { view.reset(); }

LearnModeView& LearnUiTest::showView(const LearnDocument& document, const QList<LearnInterpretationResult>& results) {
    seed(document, results);
    LearnStore& learnStore = loadedStore();
    view = std::make_unique<LearnModeView>(learnStore);
    // Set after the view is built, so the chooser returns no folders and any import picks nothing.
    learnStore.setFolderChooser([](LearnFileType, const QString&) { return QStringList(); });
    view->resize(1200, 800);
    view->show();
    settleEvents();
    return *view;
}

void LearnUiTest::settleEvents() {
    // Three passes let refreshes queued by other queued work run too.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace tavrin::test
