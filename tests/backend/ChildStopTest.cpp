#include "backend/ProcessRunner.h"
#include "platform/ChildProcess.h"
#include "platform/QtDispatcher.h"
#include "support/FakeTool.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::FakeTool;
using mimora::test::TempHome;

namespace {

class ChildStop : public testing::Test {
protected:
    void TearDown() override { allowChildrenAgain(); }
    TempHome home;
};

bool waitForFile(const QString& path) {
    for (int i = 0; i < 500 && !QFile::exists(path); ++i)
        QThread::msleep(10);
    return QFile::exists(path);
}

} // namespace

TEST_F(ChildStop, QuitStopsARunningCommandAndDropsItsOutput) {
    const QString pidFile = home.path() + "/child.pid";
    // Prints a partial answer, then works for ten minutes.
    FakeTool slow(home.toolDir() + "/slow", "echo partial; echo $$ > '" + pidFile + "'; exec sleep 600");
    QObject context;
    QtDispatcher dispatcher(&context);
    std::atomic<bool> done{false};
    QString output = "unset";
    dispatcher.global(Qos::utility, [&] {
        output = runProcess(slow.path(), {});
        done = true;
    });
    ASSERT_TRUE(waitForFile(pidFile));
    const pid_t pid = QString::fromUtf8(home.read("child.pid")).trimmed().toInt();
    ASSERT_GT(pid, 0);

    QElapsedTimer stopping;
    stopping.start();
    stopAllChildren();
    // Far below the child's ten minutes; the bound only keeps a hang from passing.
    ASSERT_TRUE(dispatcher.waitForBackground(10000));
    EXPECT_LT(stopping.elapsed(), 10000);
    EXPECT_TRUE(done);
    EXPECT_EQ(output, "");
    EXPECT_NE(::kill(pid, 0), 0); // gone and reaped

    // Nothing new starts once the application stops.
    EXPECT_EQ(runProcess(slow.path(), {}), "");
    EXPECT_EQ(runProcessForStatus(slow.path(), {}), std::nullopt);
    EXPECT_EQ(slow.calls().size(), 1);
}

TEST_F(ChildStop, RunawayOutputIsCutOffAndGivesEmptyText) {
    FakeTool chatty(home.toolDir() + "/chatty", "exec yes 'a line that never ends'");
    EXPECT_EQ(runProcess(chatty.path(), {}), "");
    // A normal answer just under the bound is kept whole.
    FakeTool large(home.toolDir() + "/large", "head -c 1000000 /dev/zero | tr '\\0' x");
    EXPECT_EQ(runProcess(large.path(), {}).size(), 1000000);
}
