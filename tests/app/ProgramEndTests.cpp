// The end of the program at the end of the time given to saving edits, while the edit's render
// (the decode, the develop passes, OpenCV's resize and colour conversion for the preview) still
// runs on the background worker: a process of its own (tests/app/end), ended as tavrin's main
// ends it, exits with status 0 and no signal, also under the sanitizers.
#include "TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

class ProgramEndTest : public tavrin::test::TempDataHomeTest {};

TEST_F(ProgramEndTest, EndingAtTheSavingBoundWhileARenderRunsExitsWithStatusZero) {
    // The probe inherits this test's data home and offscreen platform.
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(TAVRIN_END_PROBE_PATH), {home.path()});
    ASSERT_TRUE(probe.waitForStarted(60000)) << probe.errorString().toStdString();
    const bool ended = probe.waitForFinished(540000);
    const std::string output = probe.readAll().toStdString();
    ASSERT_TRUE(ended) << output;
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << "ended by a signal\n" << output;
    EXPECT_EQ(probe.exitCode(), 0) << output;
}

} // namespace
