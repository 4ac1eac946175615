/*
 * Tests mimora-launchctl's own supervision of user services when no systemd user manager runs,
 * with real shell scripts as the services. Each test gets a fresh LaunchctlHome, and SetUp writes
 * svc.sh and a unit for kLabel. Every script appends its pid to the home's starts file, which
 * startedPids and aliveCount read to count launches and survivors. Tests drive launchctl through
 * the launchctl helper, take the service pid from print output, and poll with eventually for
 * effects that land after launchctl returns. TearDown kills any watcher, then every recorded pid,
 * and checks that the fake systemctl was never called.
 */
#include "LaunchctlRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using mimora::test::LaunchctlHome;
using mimora::test::LaunchctlResult;
using mimora::test::processAlive;

namespace {

const QString kLabel = "ai.mimora.capture";

// The application's rule for "launchd does not have it".
bool saysNotFound(const QString& output) {
    // Lower-casing makes the match case-insensitive, so "Could not find service" and "Not Found"
    // both count.
    const QString lower = output.toLower();
    return lower.contains("could not find service") || lower.contains("bad request") ||
           lower.contains("not found");
}

qint64 printedPid(const QString& printOutput) {
    // The word boundary keeps "ppid = 7" from matching; "pid = 4242" gives 4242, and output with
    // no pid gives 0.
    const auto m = QRegularExpression(R"(\bpid = (\d+))").match(printOutput);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

template <typename Condition> bool eventually(Condition condition, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tried before any sleep, so one already true returns at once; otherwise it
    // is retried every 20 ms until more than ms milliseconds have passed, about 250 tries for the
    // default 5000.
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A capture service stand-in: a shell script that notes its pid, logs, and ends on TERM.
class SupervisedService : public ::testing::Test {
protected:
    void SetUp() override {
        // svc.sh logs its arguments, loops until signalled, and exits with status 0 on TERM, so a
        // graceful stop leaves "stopped" in the log.
        writeScript(
            "svc.sh",
            R"(echo "started $*"; trap 'echo stopped; exit 0' TERM; while :; do sleep 0.05; done)");
        // %h stands for the home; the two-second stop timeout bounds how long a stop waits for
        // TERM to work.
        env.writeUnit(kLabel, "ExecStart=%h/svc.sh --capture\n"
                              "StandardOutput=append:%h/logs/capture.log\n"
                              "TimeoutStopSec=2\n");
    }

    void TearDown() override {
        // Whatever a failed test left running must not outlive it; the watcher first, or
        // it would bring the service back.
        if (const qint64 watcher = watcherPid(); processAlive(watcher))
            ::kill(static_cast<pid_t>(watcher), SIGKILL);
        // Only pids still alive are signalled; processAlive counts a zombie as ended.
        for (qint64 pid : startedPids()) {
            if (processAlive(pid))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        // No test calls startUserManager, so any systemctl call means launchctl took the systemd
        // path.
        EXPECT_TRUE(env.systemctl().calls().isEmpty())
            << "no user manager runs: systemctl must not be used";
    }

    void writeScript(const QString& name, const QString& body) const {
        // The prepended line appends the script's pid to $HOME/starts before the body runs, so
        // every launch, restarts included, leaves one line.
        const QString path = env.home().write(
            name, ("#!/bin/bash\necho $$ >> \"$HOME/starts\"\n" + body + "\n").toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QList<qint64> startedPids() const {
        QList<qint64> pids;
        // The trailing newline leaves an empty last piece, which is skipped.
        for (const QByteArray& line : env.home().read("starts").split('\n')) {
            if (!line.isEmpty())
                pids << line.toLongLong();
        }
        return pids;
    }

    // The watcher process a service with a restart policy has beside it; 0 when none.
    qint64 watcherPid() const {
        // Only the first space-separated field is the pid; an empty file gives 0, which
        // processAlive rejects.
        return env.home().read("run/mimora-launchctl/" + kLabel + ".watch").split(' ').value(0).toLongLong();
    }

    qint64 runningPid() const { return printedPid(launchctl({"print", env.serviceTarget(kLabel)}).output); }

    int aliveCount() const {
        int n = 0;
        for (qint64 pid : startedPids())
            n += processAlive(pid) ? 1 : 0;
        return n;
    }

    LaunchctlResult launchctl(const QStringList& args) const {
        const LaunchctlResult r = env.run(args);
        // A run that timed out is reported here but still returned, with exitCode -1 and empty
        // output, so the caller's own checks fail as well.
        EXPECT_TRUE(r.finished) << args.join(' ').toStdString() << ": output held open or hung";
        return r;
    }

    LaunchctlHome env;
};

} // namespace

TEST_F(SupervisedService, StartsFindsStopsAndRestartsARealProcess) {
    const QString service = env.serviceTarget(kLabel);
    LaunchctlResult r = launchctl({"print", service});
    // 113 with a not-found phrase is the answer for a service launchctl does not hold.
    EXPECT_EQ(r.exitCode, 113);
    EXPECT_TRUE(saysNotFound(r.output)) << r.output.toStdString();

    QElapsedTimer sinceStart;
    sinceStart.start();
    r = launchctl({"bootstrap", env.domainTarget(), env.unitPath(kLabel)});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();

    r = launchctl({"print", service});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_FALSE(saysNotFound(r.output));
    EXPECT_TRUE(r.output.contains("state = running")) << r.output.toStdString();
    // print must report the very pid svc.sh recorded, and that must be the only launch so far.
    const qint64 first = printedPid(r.output);
    ASSERT_TRUE(processAlive(first));
    EXPECT_EQ(startedPids(), QList<qint64>{first});
    // The log line appears only once the script has run its echo, so it is polled.
    EXPECT_TRUE(eventually(
        [&] { return env.home().read("logs/capture.log").contains("started --capture"); }));

    // Without -k, kickstart leaves a running service as it is.
    r = launchctl({"kickstart", service});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(printedPid(launchctl({"print", service}).output), first)
        << "a running service is left alone";

    // A service started moments ago is as fresh as a restart would make it: the
    // application's forced restart registers it again and kickstarts it at once.
    // (Only while the start is surely that fresh: a loaded machine can take longer to get
    // here.)
    if (sinceStart.elapsed() < 1000) {
        r = launchctl({"kickstart", "-k", service});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(printedPid(launchctl({"print", service}).output), first);
    }
    // 2100 ms takes the start well past the one-second window above, so the next kickstart -k must
    // really stop and start the process.
    QThread::msleep(2100);

    r = launchctl({"kickstart", "-k", service});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    const qint64 second = printedPid(launchctl({"print", service}).output);
    EXPECT_NE(second, first);
    EXPECT_TRUE(processAlive(second));
    EXPECT_FALSE(processAlive(first));
    // The trap wrote "stopped" and exited on TERM, within the two-second stop timeout.
    EXPECT_TRUE(env.home().read("logs/capture.log").contains("stopped"))
        << "stopped with TERM first";

    r = launchctl({"bootout", service});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_FALSE(processAlive(second));
    EXPECT_EQ(aliveCount(), 0);
    r = launchctl({"print", service});
    EXPECT_EQ(r.exitCode, 113);
    EXPECT_TRUE(saysNotFound(r.output));
    // After a bootout the application's restart finds nothing and registers it again.
    r = launchctl({"kickstart", "-k", service});
    EXPECT_TRUE(saysNotFound(r.output));
    // kickstart -k on an unregistered service starts nothing.
    EXPECT_EQ(aliveCount(), 0);

    // load and unload must start and stop the service as bootstrap and bootout do.
    r = launchctl({"load", env.unitPath(kLabel)});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // The service records its pid once it runs, a moment after launchctl returns.
    EXPECT_TRUE(eventually([&] { return aliveCount() == 1; })) << "alive: " << aliveCount();
    r = launchctl({"unload", env.unitPath(kLabel)});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // unload stops the process before it returns, so no polling is needed.
    EXPECT_EQ(aliveCount(), 0);
}

TEST_F(SupervisedService, AnswersInLaunchdsWordsForWhatItDoesNotHave) {
    ASSERT_EQ(launchctl({"bootstrap", env.domainTarget(), env.unitPath(kLabel)}).exitCode, 0);
    // A domain of another uid, here the test's uid plus one, is unknown even for a label loaded in
    // ours.
    const QString otherUser = QString("gui/%1/%2").arg(::getuid() + 1).arg(kLabel);
    // ai.mimora.other has a unit file but is never bootstrapped, so it counts as unknown too.
    env.writeUnit("ai.mimora.other", "ExecStart=/bin/true\n");
    const QList<QStringList> unknown = {
        {"print", env.serviceTarget("ai.mimora.other")},
        {"kickstart", "-k", env.serviceTarget("ai.mimora.other")},
        {"bootout", env.serviceTarget("ai.mimora.other")},
        {"unload", env.unitPath("ai.mimora.other")},
        {"print", otherUser},
        {"kickstart", "-k", otherUser},
    };
    for (const QStringList& args : unknown) {
        const LaunchctlResult r = launchctl(args);
        EXPECT_EQ(r.exitCode, 113) << args.join(' ').toStdString();
        // Each such answer opens with this exact wording and a quote mark.
        EXPECT_TRUE(r.output.startsWith("Could not find service \"")) << r.output.toStdString();
    }

    LaunchctlResult r = launchctl({"bootstrap", env.domainTarget(), env.unitPath(kLabel)});
    // A duplicate bootstrap fails with 37 and this exact line, and leaves the running copy alone.
    EXPECT_EQ(r.exitCode, 37);
    EXPECT_EQ(r.output, "Bootstrap failed: 37: Operation already in progress\n");
    EXPECT_EQ(aliveCount(), 1) << "a second bootstrap starts nothing";
    r = launchctl({"load", env.unitPath(kLabel)});
    // load of a loaded unit, by contrast, succeeds and only reports it.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.output.endsWith(": service already loaded\n"));
    r = launchctl({"bootstrap", env.domainTarget(), env.home().path() + "/nowhere/x.service"});
    // A missing unit file gives 2 with its own line, not a not-found about the service.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.output, "Bootstrap failed: 2: No such file or directory\n");
    r = launchctl({"kickstart", "--now", env.serviceTarget(kLabel)});
    // 64, the sysexits usage code, for the unknown option --now.
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_FALSE(saysNotFound(r.output)) << "a usage error is not a missing service";
    EXPECT_EQ(aliveCount(), 1);
}

TEST_F(SupervisedService, StartsLoadedServicesAtTheFirstInvocationOfALoginSession) {
    ASSERT_EQ(launchctl({"bootstrap", env.domainTarget(), env.unitPath(kLabel)}).exitCode, 0);
    const qint64 before = printedPid(launchctl({"print", env.serviceTarget(kLabel)}).output);
    ASSERT_TRUE(processAlive(before));

    // Log out and in again: the service is gone and so is the session's runtime folder.
    ::kill(static_cast<pid_t>(before), SIGKILL);
    ASSERT_TRUE(eventually([&] { return !processAlive(before); }));
    // Wiping the runtime folder drops what the previous session kept there; the registration must
    // outlive it, since print below finds the service.
    ASSERT_TRUE(QDir(env.runtimeDir()).removeRecursively());
    QDir().mkpath(env.runtimeDir());

    // print, the new session's first command, must bring the service up before it answers.
    LaunchctlResult r = launchctl({"print", env.serviceTarget(kLabel)});
    EXPECT_TRUE(r.output.contains("state = running")) << r.output.toStdString();
    const qint64 after = printedPid(r.output);
    EXPECT_TRUE(processAlive(after));
    EXPECT_NE(after, before);

    // Within the session a service that ended stays ended until someone starts it.
    ::kill(static_cast<pid_t>(after), SIGKILL);
    ASSERT_TRUE(eventually([&] { return !processAlive(after); }));
    r = launchctl({"print", env.serviceTarget(kLabel)});
    EXPECT_TRUE(r.output.contains("state = not running")) << r.output.toStdString();
    EXPECT_EQ(aliveCount(), 0);
}

TEST_F(SupervisedService, KillsAServiceThatIgnoresTermAfterItsStopTimeout) {
    // The script ignores TERM, so only the kill after the 300 ms stop timeout can end it.
    writeScript("stubborn.sh", "trap '' TERM; while :; do sleep 0.05; done");
    env.writeUnit(kLabel, "ExecStart=%h/stubborn.sh\nTimeoutStopSec=300ms\n");
    ASSERT_EQ(launchctl({"bootstrap", env.domainTarget(), env.unitPath(kLabel)}).exitCode, 0);
    const qint64 pid = printedPid(launchctl({"print", env.serviceTarget(kLabel)}).output);
    ASSERT_TRUE(processAlive(pid));

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(launchctl({"bootout", env.serviceTarget(kLabel)}).exitCode, 0);
    // At least 300 ms shows bootout waited out the timeout rather than killing at once.
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_FALSE(processAlive(pid));
}

TEST_F(SupervisedService, NeverSignalsAProcessThatReusedTheRecordedPid) {
    ASSERT_EQ(launchctl({"bootstrap", env.domainTarget(), env.unitPath(kLabel)}).exitCode, 0);
    const qint64 original = printedPid(launchctl({"print", env.serviceTarget(kLabel)}).output);
    ASSERT_TRUE(processAlive(original));
    ::kill(static_cast<pid_t>(original), SIGKILL);
    ASSERT_TRUE(eventually([&] { return !processAlive(original); }));

    // The recorded pid now names this test program, which started later than the record says.
    env.home().write("run/mimora-launchctl/" + kLabel + ".pid",
                     QString("%1 1\n").arg(::getpid()).toUtf8());
    // From that mismatch print must report its service as not running instead of reporting this
    // process.
    LaunchctlResult r = launchctl({"print", env.serviceTarget(kLabel)});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains("state = not running")) << r.output.toStdString();

    // kickstart -k must start a fresh copy without signalling the pid on record; a TERM or KILL
    // sent there would end this test program itself.
    r = launchctl({"kickstart", "-k", env.serviceTarget(kLabel)});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    const qint64 restarted = printedPid(launchctl({"print", env.serviceTarget(kLabel)}).output);
    EXPECT_TRUE(processAlive(restarted));
    EXPECT_NE(restarted, static_cast<qint64>(::getpid()));
}

TEST_F(SupervisedService, AProgramThatCannotStartStaysLoadedWithoutANotFoundPhrase) {
    // The executable's folder does not exist yet, so the start fails.
    env.writeUnit(kLabel, "ExecStart=%h/not-installed-yet/mimora-helper daemon\n");
    LaunchctlResult r = launchctl({"bootstrap", env.domainTarget(), env.unitPath(kLabel)});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains("mimora-helper")) << r.output.toStdString();
    // "not found" here would send the application into registering the agent again.
    EXPECT_FALSE(saysNotFound(r.output)) << r.output.toStdString();

    // The unit stays loaded: print succeeds and shows no pid.
    r = launchctl({"print", env.serviceTarget(kLabel)});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains("state = not running")) << r.output.toStdString();
    EXPECT_FALSE(r.output.contains("pid = "));

    // Once the helper is installed, a kickstart brings it up.
    writeScript("not-installed-yet/mimora-helper", "while :; do sleep 0.05; done");
    // A loaded but stopped service starts now that the file exists.
    r = launchctl({"kickstart", "-k", env.serviceTarget(kLabel)});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(processAlive(printedPid(launchctl({"print", env.serviceTarget(kLabel)}).output)));
}

TEST_F(SupervisedService, OverlappingInvocationsLeaveOneInstance) {
    // The installer fires kickstart, bootstrap and kickstart without waiting for any.
    for (int round = 0; round < 3; ++round) {
        // The three runs start together and race; however they interleave, each round must end
        // with one live copy.
        std::vector<std::unique_ptr<QProcess>> runs;
        runs.push_back(env.start({"kickstart", "-k", env.serviceTarget(kLabel)}));
        runs.push_back(env.start({"bootstrap", env.domainTarget(), env.unitPath(kLabel)}));
        runs.push_back(env.start({"kickstart", "-k", env.serviceTarget(kLabel)}));
        for (auto& p : runs)
            ASSERT_TRUE(p->waitForFinished(20000));
        const qint64 pid = printedPid(launchctl({"print", env.serviceTarget(kLabel)}).output);
        EXPECT_TRUE(processAlive(pid)) << "round " << round;
        EXPECT_EQ(aliveCount(), 1) << "round " << round;
        // bootout between rounds makes every round begin from a stopped service.
        ASSERT_EQ(launchctl({"bootout", env.serviceTarget(kLabel)}).exitCode, 0);
        EXPECT_EQ(aliveCount(), 0);
    }
}

TEST_F(SupervisedService, BringsBackAServiceThatWasKilledAndLeavesACleanStopAlone) {
    // on-failure with a 200 ms delay: a death by SIGKILL counts as a failure, an exit with status
    // 0 does not.
    env.writeUnit(kLabel, "ExecStart=%h/svc.sh\nRestart=on-failure\nRestartSec=200ms\n"
                          "TimeoutStopSec=2\n");
    ASSERT_EQ(launchctl({"bootstrap", env.domainTarget(), env.unitPath(kLabel)}).exitCode, 0);
    const qint64 first = runningPid();
    ASSERT_TRUE(processAlive(first));
    // A restart policy gives the service a watcher process, recorded in the .watch file.
    ASSERT_TRUE(processAlive(watcherPid()));

    ::kill(static_cast<pid_t>(first), SIGKILL);
    qint64 second = 0;
    EXPECT_TRUE(eventually([&] {
        second = runningPid();
        return second != first && processAlive(second);
    })) << "a killed service comes back by itself";
    EXPECT_EQ(aliveCount(), 1);

    // Its own clean end (TERM, exit status 0) is no failure: it stays down.
    ::kill(static_cast<pid_t>(second), SIGTERM);
    ASSERT_TRUE(eventually([&] { return !processAlive(second); }));
    // 600 ms, three times RestartSec, is long enough for a wrongly scheduled restart to show.
    QThread::msleep(600);
    EXPECT_TRUE(launchctl({"print", env.serviceTarget(kLabel)}).output.contains("state = not running"));
    EXPECT_EQ(aliveCount(), 0);
    // With nothing left to watch, the watcher ends too.
    EXPECT_TRUE(eventually([&] { return !processAlive(watcherPid()); }));
    // Two launches in all: the first start and the one restart.
    EXPECT_EQ(startedPids().size(), 2);
}

TEST_F(SupervisedService, AKilledWatcherIsReplacedWithoutStartingASecondCopy) {
    // Restart=always with a 100 ms delay, so any end of the service brings it back while a watcher
    // lives.
    env.writeUnit(kLabel, "ExecStart=%h/svc.sh\nRestart=always\nRestartSec=100ms\n");
    ASSERT_EQ(launchctl({"bootstrap", env.domainTarget(), env.unitPath(kLabel)}).exitCode, 0);
    const qint64 service = runningPid();
    const qint64 watcher = watcherPid();
    ASSERT_TRUE(processAlive(watcher));
    ::kill(static_cast<pid_t>(watcher), SIGKILL);
    ASSERT_TRUE(eventually([&] { return !processAlive(watcher); }));

    // The application's next question puts a new watcher beside the running service.
    EXPECT_EQ(runningPid(), service);
    // The new watcher appears in the .watch file after print returns, so it is polled.
    EXPECT_TRUE(eventually([&] { return watcherPid() != watcher && processAlive(watcherPid()); }));
    EXPECT_EQ(aliveCount(), 1);
    QThread::msleep(300); // the new watcher has taken the service over

    ::kill(static_cast<pid_t>(service), SIGKILL);
    // With the old watcher dead, only the new one can bring the service back.
    EXPECT_TRUE(eventually([&] { return runningPid() != service && aliveCount() == 1; }));
    // 500 ms, five times RestartSec, gives any second watcher time to start a second copy.
    QThread::msleep(500);
    EXPECT_EQ(aliveCount(), 1);
    EXPECT_EQ(startedPids().size(), 2) << "one restart, no second copy";

    // A stop ends the watcher first, so nothing comes back.
    const qint64 last = watcherPid();
    ASSERT_EQ(launchctl({"bootout", env.serviceTarget(kLabel)}).exitCode, 0);
    EXPECT_FALSE(processAlive(last));
    // 400 ms would be enough for a restart had the watcher survived the bootout.
    QThread::msleep(400);
    EXPECT_EQ(aliveCount(), 0);
}

TEST_F(SupervisedService, AServiceThatKeepsFailingIsLeftStoppedAfterTheStartRateLimit) {
    // crash.sh exits 3 at once, a failure every time.
    writeScript("crash.sh", "exit 3");
    // StartLimitBurst=3 within 30 s allows three starts before launchctl must give up.
    env.writeUnit(kLabel, "ExecStart=%h/crash.sh\nRestart=on-failure\nRestartSec=50ms\n"
                          "StartLimitIntervalSec=30s\nStartLimitBurst=3\n");
    ASSERT_EQ(launchctl({"bootstrap", env.domainTarget(), env.unitPath(kLabel)}).exitCode, 0);
    EXPECT_TRUE(eventually([&] { return startedPids().size() >= 3; }));
    // At one restart per 50 ms, 800 ms more would have brought further starts had the limit not
    // held.
    QThread::msleep(800);
    EXPECT_EQ(startedPids().size(), 3);
    // Having given up, the watcher ends.
    EXPECT_TRUE(eventually([&] { return !processAlive(watcherPid()); }));
    const QString printed = launchctl({"print", env.serviceTarget(kLabel)}).output;
    EXPECT_TRUE(printed.contains("state = not running")) << printed.toStdString();

    // Asked explicitly, it is started again.
    EXPECT_EQ(launchctl({"kickstart", env.serviceTarget(kLabel)}).exitCode, 0);
    // An explicit kickstart is not held back by the rate limit and brings a fourth launch.
    EXPECT_TRUE(eventually([&] { return startedPids().size() >= 4; }));
}

TEST_F(SupervisedService, TheApplicationsSequencesStartTheServiceOnce) {
    ASSERT_EQ(launchctl({"bootstrap", env.domainTarget(), env.unitPath(kLabel)}).exitCode, 0);
    ASSERT_TRUE(eventually([&] { return aliveCount() == 1; }));
    // Stands for a logout and login: every recorded process is killed and the runtime folder
    // recreated empty, while the registration and the starts file, both outside it, remain.
    const auto newSession = [&] {
        for (qint64 pid : startedPids())
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        ASSERT_TRUE(eventually([&] { return aliveCount() == 0; }));
        ASSERT_TRUE(QDir(env.runtimeDir()).removeRecursively());
        QDir().mkpath(env.runtimeDir());
    };

    // A session whose first command is a stop starts nothing.
    newSession();
    // bootout as a session's first command must not start the service just to stop it; starts
    // still holds only the first launch.
    EXPECT_EQ(launchctl({"bootout", env.serviceTarget(kLabel)}).exitCode, 0);
    EXPECT_EQ(startedPids().size(), 1);

    // The user's restart: bootout, unload, kickstart -k, then registering it again.
    const QList<QStringList> forcedRestart = {
        {"bootout", env.serviceTarget(kLabel)},   {"unload", env.unitPath(kLabel)},
        {"kickstart", "-k", env.serviceTarget(kLabel)},
        {"bootstrap", env.domainTarget(), env.unitPath(kLabel)},
        {"load", env.unitPath(kLabel)},           {"kickstart", "-k", env.serviceTarget(kLabel)}};
    // Results are ignored: some steps answer not found by design, such as kickstart -k right after
    // unload.
    for (const QStringList& args : forcedRestart)
        launchctl(args);
    EXPECT_TRUE(eventually([&] { return aliveCount() == 1; }));
    // Of six commands that could each start the service, exactly one launch must result.
    EXPECT_EQ(startedPids().size(), 2) << "registered and started once";

    // Starting capture in a new session: kickstart -k is the first command.
    newSession();
    // Here the session's first start and a forced restart fall on one command, which must come to
    // a single launch, the third in all.
    launchctl({"kickstart", "-k", env.serviceTarget(kLabel)});
    EXPECT_TRUE(eventually([&] { return aliveCount() == 1; }));
    EXPECT_EQ(startedPids().size(), 3);
}
