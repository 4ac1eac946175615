/*
 * Tests the runner that answers backend queries. A "ui" query listed in the fast-path table is
 * first sent to the helper's socket as a JSON command, and the result object is turned into text
 * by that entry's key rule. When the socket file is missing, the helper replies with an error, or
 * the rule rejects the value, the helper executable runs as a child with the same arguments.
 * RunnerEnv builds a temporary home, a Linux profile, a manual clock and a deterministic
 * dispatcher, so background jobs run only when a test calls runGlobal. The last test covers
 * runProcess: launch failure, invalid UTF-8 and argument passing.
 */
#include "backend/BackendRunner.h"
#include "backend/ProcessRunner.h"
#include "support/DeterministicDispatcher.h"
#include "support/FakeTool.h"
#include "support/SocketPeer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::DeterministicDispatcher;
using mimora::test::FakeTool;
using mimora::test::ManualClock;
using mimora::test::SocketPeer;
using mimora::test::TempHome;

namespace {

// Members are initialized in declaration order, and each initializer uses the one above it
// (profile reads home, dispatcher reads clock, runner reads both), so reordering them would read
// members that are not yet built.
struct RunnerEnv {
    TempHome home;
    Profile profile = home.linuxProfile();
    ManualClock clock;
    DeterministicDispatcher dispatcher{clock};
    BackendRunner runner{profile, dispatcher};

    // Writes a fake executable at the profile's helper path; its calls() lists the argument list
    // of each run, which tests use to tell whether the child was started.
    FakeTool helper(const QString& body) { return FakeTool(profile.helperExecutable, body); }
    std::unique_ptr<SocketPeer> socket(const QByteArray& reply) {
        // Returned through a pointer so a test can open the peer partway through, after some calls
        // have already run without it, and keep it open until the end.
        return std::make_unique<SocketPeer>(profile.helperSocket, SocketPeer::answering(reply));
    }
};

} // namespace

TEST(BackendRunner, AnswersUiQueriesOverTheSocketWhenItListens) {
    RunnerEnv env;
    FakeTool helper = env.helper(FakeTool::printing("from child"));
    // The reply's result holds a "pins" array, and the runner returns that array as compact JSON
    // text, as the next line expects.
    auto peer = env.socket(R"({"result":{"pins":[{"pin_id":"p1"}]}})");
    EXPECT_EQ(env.runner.runBackend({"ui", "pins"}), R"([{"pin_id":"p1"}])");
    ASSERT_EQ(peer->requests().size(), 1u);
    // The query "pins" goes out as the socket command "pins-list", so table names and socket
    // commands differ.
    EXPECT_EQ(QJsonDocument::fromJson(peer->requests()[0]).object().value("command").toString(), "pins-list");
    // The helper would print "from child", so no recorded call together with the socket's text
    // proves the child was never started.
    EXPECT_TRUE(helper.calls().isEmpty());
}

// Linux allows socket paths of up to 107 bytes; one of 105 (too long on macOS) still
// takes the socket, not a child process.
TEST(BackendRunner, ASocketPathLongerThanMacosAllowsStillAnswers) {
    TempHome home;
    // The extra "/" stands for the separator between the padding folder and the fixed tail. With a
    // 40-byte home, fixed is 60 bytes, the padding is 45 bytes, and the socket path comes to 105.
    const QString fixed = home.path() + "/" + "/Mimora/helper.sock";
    const QString dataHome = home.path() + "/" + QString(105 - fixed.toUtf8().size(), 'd');
    QDir().mkpath(dataHome);
    Profile profile = linuxProfile(home.path(), 1000, {{"XDG_DATA_HOME", dataHome}}, home.path() + "/bin");
    ASSERT_EQ(profile.helperSocket.toUtf8().size(), 105);
    ManualClock clock;
    DeterministicDispatcher dispatcher{clock};
    BackendRunner runner{profile, dispatcher};
    FakeTool helper(profile.helperExecutable, FakeTool::printing("from child"));
    // The data folder is created before the peer opens its socket inside it.
    QDir().mkpath(profile.dataFolder);
    SocketPeer peer(profile.helperSocket, SocketPeer::answering(R"({"result":{"count":12}})"));
    // The integer count 12 comes back as the text "12".
    EXPECT_EQ(runner.runBackend({"ui", "session-count"}), "12");
    EXPECT_TRUE(helper.calls().isEmpty());
}

TEST(BackendRunner, FallsBackToTheChildWhenTheSocketCannotAnswer) {
    RunnerEnv env;
    FakeTool helper = env.helper(FakeTool::printing("7\n"));
    // The child's output is returned as is, with its trailing newline.
    EXPECT_EQ(env.runner.runBackend({"ui", "pins"}), "7\n"); // no socket file
    ASSERT_EQ(helper.calls().size(), 1);
    EXPECT_EQ(helper.calls()[0], QStringList({"ui", "pins"}));

    // The socket now exists but answers with an error, so the runner asks the child again; the
    // second recorded call shows this.
    auto peer = env.socket(R"({"error":"database is locked"})");
    EXPECT_EQ(env.runner.runBackend({"ui", "session-count"}), "7\n");
    EXPECT_EQ(helper.calls().size(), 2);
}

// What a fast-path answer turns into, per key rule; none means the child is asked.
TEST(BackendRunner, FastPathValueRules) {
    struct Case {
        const char* query;
        QByteArray result;
        std::optional<QString> text;
    };
    // A count allows a fraction for one entry but not for the title-upgrade count, and a count
    // given as a string is rejected. Labels and modes must be strings. A list of apps must hold
    // only strings, while the overrides array passes through with any elements. A missing key
    // gives no text.
    const std::vector<Case> cases = {
        {"session-count", R"({"count":1234})", "1234"},
        {"session-count", R"({"count":12.5})", "12.5"},
        {"session-count-total", R"({"count":"12"})", std::nullopt},
        {"obsidian-title-upgrade-count", R"({"count":3})", "3"},
        {"obsidian-title-upgrade-count", R"({"count":12.5})", std::nullopt},
        {"last-indexed", R"({"label":"5m ago"})", "5m ago"},
        {"last-indexed", R"({"label":5})", std::nullopt},
        {"obsidian-export-mode", R"({"mode":"pinned_only"})", "pinned_only"},
        {"apps-with-history", R"({"apps":["Claude","Codex"]})", R"(["Claude","Codex"])"},
        {"apps-with-history", R"({"apps":["Claude",1]})", std::nullopt},
        {"session-overrides", R"({"overrides":[{"session_id":"s"},1]})", R"([{"session_id":"s"},1])"},
        {"pins", R"({"other":[]})", std::nullopt},
    };
    for (const Case& c : cases) {
        const FastPathEntry* entry = findFastPathEntry(c.query);
        ASSERT_NE(entry, nullptr) << c.query;
        // fastPathText is called directly on the parsed result object, with no socket, so only the
        // key rules are under test here.
        EXPECT_EQ(fastPathText(*entry, QJsonDocument::fromJson(c.result).object()), c.text)
            << c.query << " " << c.result.constData();
    }
    // A query that is absent from the table has no entry, so it can never reach the socket.
    EXPECT_EQ(findFastPathEntry("backups"), nullptr);
}

TEST(BackendRunner, QueriesOutsideTheTableGoStraightToTheChild) {
    RunnerEnv env;
    FakeTool helper = env.helper(FakeTool::printing("[]"));
    auto peer = env.socket(R"({"result":{}})");
    // Both calls, one with an unlisted query and one with no query at all, run the child, even
    // though a peer is listening and would answer.
    EXPECT_EQ(env.runner.runBackend({"ui", "backups"}), "[]");
    EXPECT_EQ(env.runner.runBackend({"ui"}), "[]");
    EXPECT_TRUE(peer->requests().empty());
    EXPECT_EQ(helper.calls().size(), 2);
}

TEST(BackendRunner, OutputIsMergedAndExitStatusIgnored) {
    RunnerEnv env;
    FakeTool helper = env.helper(R"(case "$1" in
        warn) echo "only on stderr" >&2 ;;
        fail) echo '{"ok":false}'; exit 1 ;;
        both) echo out; echo err >&2 ;;
    esac)");
    // Output written only to stderr is returned as the answer.
    EXPECT_EQ(env.runner.runBackend({"warn"}), "only on stderr\n");
    // The command exits with status 1, yet its stdout is returned.
    EXPECT_EQ(env.runner.runBackend({"fail"}), "{\"ok\":false}\n");
    const QString both = env.runner.runBackend({"both"});
    // Only containment is checked because the two streams are merged and their order is not fixed.
    EXPECT_TRUE(both.contains("out\n") && both.contains("err\n")) << both.toStdString();

    QObject owner;
    std::optional<bool> result;
    // The callback runs only when the dispatcher drains its global queue on the next line.
    env.runner.runBackendJob({"fail"}, &owner, [&result](bool ok) { result = ok; });
    env.dispatcher.runGlobal();
    EXPECT_EQ(result, false);
    env.runner.runBackendJob({"both"}, &owner, [&result](bool ok) { result = ok; });
    env.dispatcher.runGlobal();
    // A command that writes to stderr but ends normally still reports true.
    EXPECT_EQ(result, true);
}

TEST(BackendRunner, JobReportsFalseWhenItsOwnerIsGoneOrNothingCanRun) {
    RunnerEnv env;
    QObject alive;
    std::optional<bool> result;
    env.runner.runBackendJob({"index", "--force"}, &alive, [&](bool ok) { result = ok; });
    // runBackendJob queues the work and returns before the callback runs.
    EXPECT_FALSE(result.has_value()); // returns at once
    env.dispatcher.runGlobal();
    // No helper exists at the profile path yet, so the job reports false rather than never calling
    // back.
    EXPECT_EQ(result, false); // nothing installed

    FakeTool helper = env.helper("exit 0");
    auto* owner = new QObject;
    result.reset();
    // The owner is tracked through a QPointer; deleting it before the queue runs makes the job
    // report false without starting the helper.
    env.runner.runBackendJob({"embed"}, QPointer<QObject>(owner), [&](bool ok) { result = ok; });
    delete owner;
    env.dispatcher.runGlobal();
    EXPECT_EQ(result, false);
    EXPECT_TRUE(helper.calls().isEmpty());
}

// The script route needs the receipt check; without it nothing starts.
TEST(BackendRunner, ScriptRouteIsGuardedByTheReceipt) {
    TempHome home;
    const Profile profile = home.macosProfileWithFakeTools();
    ManualClock clock;
    DeterministicDispatcher dispatcher(clock);
    BackendRunner runner(profile, dispatcher);
    // The backend script is placed under the home before any run, so only the receipt check
    // decides whether python is started.
    home.write("Library/Application Support/Mimora/main.py", "print('hi')\n");
    FakeTool python(profile.python3, FakeTool::printing("from script"));

    // A receipt tool that prints only whitespace fails the check, so runBackend gives the empty
    // text and python is never run.
    FakeTool receipt(profile.receiptTool, FakeTool::printing(" \n"));
    EXPECT_EQ(runner.runBackend({"ui", "session-count"}), "");
    EXPECT_TRUE(python.calls().isEmpty());
    EXPECT_EQ(receipt.calls().value(0), QStringList({"--pkg-info", "com.apple.pkg.CLTools_Executables"}));

    // A second tool written to the same path replaces the first. Since the check now passes, an
    // earlier failed check is not remembered between calls.
    FakeTool installed(profile.receiptTool, FakeTool::printing("package-id: com.apple.pkg.CLTools_Executables\n", 1));
    EXPECT_EQ(runner.runBackend({"ui", "session-count"}), "from script");
    // Python is started with the script path first, followed by the query arguments.
    EXPECT_EQ(python.calls().value(0), QStringList({profile.backendScript, "ui", "session-count"}));
}

// A launch failure gives the empty text; bytes that are not UTF-8 (a file name in another
// encoding) are replaced, and the rest of the answer is kept.
TEST(ProcessRunner, LaunchFailureGivesEmptyTextAndInvalidUtf8IsReplaced) {
    TempHome home;
    // A path that cannot be started gives the empty text instead of an error.
    EXPECT_EQ(runProcess(home.path() + "/missing", {}), "");
    FakeTool binary(home.toolDir() + "/binary", R"(printf 'Conversations imported: 2\nbad \xff\xfe.json: skipped\n')");
    // Each of the two invalid bytes becomes its own U+FFFD, and the text on either side is kept.
    EXPECT_EQ(runProcess(binary.path(), {}), QString::fromUtf8("Conversations imported: 2\nbad \uFFFD\uFFFD.json: skipped\n"));
    FakeTool args(home.toolDir() + "/args", R"(printf '%s|' "$@")");
    // Arguments reach the child as separate argv entries with no shell splitting: "a b" stays
    // whole, and the empty argument shows up as the final empty field.
    EXPECT_EQ(runProcess(args.path(), {"a b", "--x", "\"q\"", ""}), "a b|--x|\"q\"||");
}
