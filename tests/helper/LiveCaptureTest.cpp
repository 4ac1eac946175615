#include "DaemonFixture.h"
#include "capture/ChipRules.h"
#include "capture/StatusFiles.h"
#include "common/IsoTime.h"
#include "common/Paths.h"
#include "recall/PinSection.h"
#include "store/Backups.h"
#include "support/FakeTool.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <csignal>
#include <gmock/gmock.h>
#include <thread>

using namespace mimora;
using namespace mimora::test;

namespace {

constexpr const char* kSessionId = "019b1a2c-0000-7000-8000-00000000c0de";
const QString kRollout = QStringLiteral(
    ".codex/sessions/2026/12/13/rollout-2026-12-13T09-00-00-019b1a2c-0000-7000-8000-00000000c0de.jsonl");

QByteArray metaLine(const char* cwd = "/home/ana/proj") {
    return QByteArray(R"({"timestamp":"2026-12-13T09:00:00.000Z","type":"session_meta","payload":{"id":")") +
           kSessionId + R"(","cwd":")" + cwd + "\"}}\n";
}

QByteArray turn(const char* role, const QByteArray& text) {
    const char* kind = QByteArray(role) == "user" ? "input_text" : "output_text";
    return QByteArray(R"({"timestamp":"2026-12-13T09:00:05.000Z","type":"response_item","payload":{"type":"message","role":")") +
           role + R"(","content":[{"type":")" + kind + R"(","text":")" + text + "\"}]}}\n";
}

class LiveCapture : public DaemonFixture {
protected:
    QString path(const QString& relative) const { return h.home.path() + QLatin1Char('/') + relative; }

    void append(const QString& relative, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    void replace(const QString& relative, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path(relative)).path());
        const QString temporary = path(relative) + QStringLiteral(".new");
        QFile f(temporary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(),
                           QFile::encodeName(path(relative)).constData()),
                  0);
    }

    // The stored messages of a session, "role: text" in stored order, with their ids.
    std::vector<std::string> messages(const QString& sessionId) const {
        helper::Store store = h.openStore();
        helper::Query q = store.db().prepare(
            "SELECT source_id || ' ' || role || ': ' || text FROM messages WHERE session_id = '" +
            sessionId + "' ORDER BY seq");
        std::vector<std::string> out;
        while (q.next())
            out.push_back(q.text(0).toStdString());
        return out;
    }
    std::vector<std::string> codexMessages() const {
        return messages(QStringLiteral("codex:") + QLatin1String(kSessionId));
    }
    qint64 scalar(const char* sql) const {
        helper::Store store = h.openStore();
        helper::Query q = store.db().prepare(QString::fromUtf8(sql));
        return q.next() ? q.integer(0) : -1;
    }
    bool storedCount(std::size_t n, int timeoutMs = 10000) const {
        return eventually([&] { return codexMessages().size() == n; }, timeoutMs);
    }
    void startCapturing() {
        startDaemon({QStringLiteral("--status-interval-ms"), QStringLiteral("100")});
    }
};

using ::testing::ElementsAre;

// Lines written during a privacy pause are left out however short it was, whether the
// pause stopped the service or found it running; lines written after it are taken. The
// marks are written as the application's pause and resume write them.
TEST_F(LiveCapture, LinesWrittenDuringAPauseAreLeftOutHoweverShort) {
    const auto mark = [&](const QByteArray& word) {
        QSaveFile f(h.profile.dataFolder + QStringLiteral("/capture-paused"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(word + '\n');
        ASSERT_TRUE(f.commit());
    };
    startCapturing();
    append(kRollout, metaLine() + turn("user", "rename the module"));
    ASSERT_TRUE(storedCount(1)) << codexMessages().size();

    ASSERT_NO_FATAL_FAILURE(mark("paused"));
    EXPECT_EQ(daemon->wait(), 0);
    append(kRollout, turn("assistant", "the key is sk-private"));
    ASSERT_NO_FATAL_FAILURE(mark("resumed"));
    startCapturing();
    append(kRollout, turn("user", "thanks"));
    ASSERT_TRUE(eventually([&] { return codexMessages().size() >= 2; }));
    const std::vector<std::string> messages = codexMessages();
    ASSERT_EQ(messages.size(), 2u) << testing::PrintToString(messages);
    EXPECT_THAT(messages[1], ::testing::EndsWith("user: thanks"));
    EXPECT_FALSE(QFile::exists(h.profile.dataFolder + QStringLiteral("/capture-paused")));
}

// The daemon follows a session from a folder that does not exist yet: whole lines are
// stored as they come, a half line waits for its end, and a file cut short or replaced
// is read again from its start without storing anything twice.
TEST_F(LiveCapture, FollowsASessionThroughHalfLinesCutsAndReplacement) {
    startCapturing();
    append(kRollout, metaLine() + turn("user", "rename the module"));
    ASSERT_TRUE(storedCount(1)) << codexMessages().size();

    const QByteArray reply = turn("assistant", "Renamed it to core.");
    append(kRollout, reply.left(40));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(codexMessages().size(), 1u) << "a half line must not be stored";
    append(kRollout, reply.mid(40));
    ASSERT_TRUE(storedCount(2));
    EXPECT_THAT(codexMessages(), ElementsAre("L2 user: rename the module",
                                             "L3 assistant: Renamed it to core."));

    // Cut to its first two lines, then written on: lines 2 and 3 are the same ids again.
    {
        QFile f(path(kRollout));
        ASSERT_TRUE(f.resize(metaLine().size() + turn("user", "rename the module").size()));
    }
    append(kRollout, reply + turn("user", "now add tests"));
    ASSERT_TRUE(storedCount(3));

    // Replaced by a longer copy whose first bytes differ: read again, only line 5 is new.
    replace(kRollout, metaLine("/home/ana/other") + turn("user", "rename the module") + reply +
                          turn("user", "now add tests") + turn("assistant", "Added two tests."));
    ASSERT_TRUE(storedCount(4));
    EXPECT_THAT(codexMessages(),
                ElementsAre("L2 user: rename the module", "L3 assistant: Renamed it to core.",
                            "L4 user: now add tests", "L5 assistant: Added two tests."));

    // Archived by Codex (moved into the flat archive folder) and written on there: the
    // same session, nothing stored twice.
    const QString archived = QStringLiteral(".codex/archived_sessions/") + QFileInfo(kRollout).fileName();
    QDir().mkpath(path(QStringLiteral(".codex/archived_sessions")));
    ASSERT_EQ(::rename(QFile::encodeName(path(kRollout)).constData(),
                       QFile::encodeName(path(archived)).constData()),
              0);
    append(archived, turn("user", "thanks"));
    ASSERT_TRUE(storedCount(5));
    EXPECT_EQ(codexMessages().back(), "L6 user: thanks");
    EXPECT_EQ(scalar("SELECT message_count FROM sessions WHERE source_app = 'codex'"), 5);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sessions"), 1);
}

// A key pasted into an agent session is stored masked, and the status file counts it.
TEST_F(LiveCapture, SecretsAreMaskedAndCounted) {
    startCapturing();
    append(kRollout, metaLine() + turn("user", "use glpat-k3Lmk3Lmk3Lmk3Lmk3Lm for the mirror"));
    ASSERT_TRUE(storedCount(1));
    EXPECT_THAT(codexMessages(),
                ElementsAre("L2 user: use [secret removed: GitLab token] for the mirror"));
    ASSERT_TRUE(eventually([&] {
        return readFile(h.profile.appStatusFile).contains(R"("secrets_removed":1)");
    }, 10000)) << readFile(h.profile.appStatusFile).constData();
}

// Claude Code's project files are captured too, under their own source, with the line's
// uuid as the message id; tool traffic, meta lines and sub-agent lines are left out.
TEST_F(LiveCapture, CapturesClaudeCodeProjects) {
    QDir().mkpath(path(QStringLiteral(".claude/projects")));
    startCapturing();
    const QString file = QStringLiteral(".claude/projects/-home-ana-proj/5f0c2c0e-1111-4222-8333-944444444444.jsonl");
    const auto line = [](const char* type, const char* uuid, const QByteArray& message,
                         const char* extra = "") {
        return QByteArray(R"({"parentUuid":null,"isSidechain":false,"cwd":"/home/ana/proj","sessionId":"5f0c2c0e-1111-4222-8333-944444444444","type":")") +
               type + R"(","uuid":")" + uuid + R"(","timestamp":"2026-12-13T09:00:00.000Z")" +
               extra + R"(,"message":)" + message + "}\n";
    };
    append(file,
           line("user", "u1", R"({"role":"user","content":"why is the build slow?"})") +
               line("user", "m1", R"({"role":"user","content":"Caveat: ignore"})", R"(,"isMeta":true)") +
               line("user", "c1", R"({"role":"user","content":"<command-name>/model</command-name>"})") +
               line("assistant", "a1", R"({"role":"assistant","model":"claude-sonnet-4","content":[{"type":"thinking","thinking":"hmm"},{"type":"text","text":"Let me look."},{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"make"}}]})") +
               line("user", "r1", R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":"ok"}]})") +
               line("assistant", "s1", R"({"role":"assistant","content":[{"type":"text","text":"sub-agent talk"}]})", R"(,"isSidechain":true)") +
               R"({"type":"summary","summary":"Build speed","leafUuid":"a1"})" "\n" +
               line("assistant", "a2", R"({"role":"assistant","content":[{"type":"text","text":"The linker is the slow part."}]})"));
    const QString session = QStringLiteral("claude-code:5f0c2c0e-1111-4222-8333-944444444444");
    ASSERT_TRUE(eventually([&] { return messages(session).size() == 3; }, 10000)) << messages(session).size();
    EXPECT_THAT(messages(session), ElementsAre("u1 user: why is the build slow?",
                                               "a1 assistant: Let me look.",
                                               "a2 assistant: The linker is the slow part."));
    helper::Store store = h.openStore();
    helper::Query q = store.db().prepare(
        "SELECT title, working_folder, model FROM sessions WHERE id = '" + session + "'");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), "why is the build slow?");
    EXPECT_EQ(q.text(1), "/home/ana/proj");
    EXPECT_EQ(q.text(2), "claude-sonnet-4");
}

// Both agents move their folders with a variable; the daemon, started with them, watches
// the moved folders and no longer the default ones.
TEST_F(LiveCapture, FollowsTheFoldersTheAgentsVariablesName) {
    const QString codexHome = QStringLiteral("elsewhere/codex");
    const QString claudeDir = QStringLiteral("elsewhere/claude");
    QDir().mkpath(path(QStringLiteral(".codex/sessions")));
    QDir().mkpath(path(claudeDir));
    startDaemon({QStringLiteral("--status-interval-ms"), QStringLiteral("100")},
                {QStringLiteral("CODEX_HOME=") + path(codexHome),
                 QStringLiteral("CLAUDE_CONFIG_DIR=") + path(claudeDir)});
    // Written first, so that a daemon watching the default folder would store it first.
    append(kRollout, metaLine() + turn("user", "in the default folder"));
    const QString moved = kRollout;
    append(codexHome + moved.mid(QStringLiteral(".codex").size()),
           metaLine() + turn("user", "in CODEX_HOME"));
    append(claudeDir + QStringLiteral("/projects/-home-ana-proj/7a0c2c0e-1111-4222-8333-944444444444.jsonl"),
           R"({"parentUuid":null,"isSidechain":false,"cwd":"/home/ana/proj","sessionId":"7a0c2c0e-1111-4222-8333-944444444444","type":"user","uuid":"u1","timestamp":"2026-12-13T09:00:00.000Z","message":{"role":"user","content":"in CLAUDE_CONFIG_DIR"}})"
           "\n");
    const QString claudeSession = QStringLiteral("claude-code:7a0c2c0e-1111-4222-8333-944444444444");
    ASSERT_TRUE(eventually([&] { return !codexMessages().empty() && !messages(claudeSession).empty(); }, 10000))
        << h.home.read(QStringLiteral("daemon.out")).toStdString();
    EXPECT_THAT(codexMessages(), ElementsAre("L2 user: in CODEX_HOME"));
    EXPECT_THAT(messages(claudeSession), ElementsAre("u1 user: in CLAUDE_CONFIG_DIR"));
}

// A restart, orderly or not, picks up what was written while the daemon was down and
// stores nothing twice; after a long orderly stop (capture switched off or paused) what
// was written meanwhile is left out, and capture goes on from there.
TEST_F(LiveCapture, ResumesAfterRestartsAndLeavesOutWhatWasWrittenWhileOff) {
    startCapturing();
    append(kRollout, metaLine() + turn("user", "one"));
    ASSERT_TRUE(storedCount(1));

    EXPECT_EQ(daemon->stop(SIGTERM), 0);
    append(kRollout, turn("assistant", "two"));
    startCapturing();
    ASSERT_TRUE(storedCount(2));

    EXPECT_EQ(daemon->stop(SIGKILL), 128 + SIGKILL);
    append(kRollout, turn("user", "three"));
    startCapturing();
    ASSERT_TRUE(storedCount(3));

    EXPECT_EQ(daemon->stop(SIGTERM), 0);
    {
        // The stop happened an hour ago: a pause, not a restart.
        helper::Store store = h.openStore();
        store.setSetting(QStringLiteral("live_capture.stopped_at"),
                         QString::number(helper::nowSeconds() - 3600));
    }
    append(kRollout, turn("assistant", "written while paused"));
    startCapturing();
    append(kRollout, turn("user", "after the pause"));
    ASSERT_TRUE(storedCount(4));
    EXPECT_THAT(codexMessages(), ElementsAre("L2 user: one", "L3 assistant: two", "L4 user: three",
                                             "L6 user: after the pause"));
}

// What capture left out for a pause stays out whatever the memory is rewound to: a
// restore of a backup made before the pause, with the daemon running and stopped by the
// service tool as the real restore does, brings back the backup's messages but not the
// backup's read marks, so the file is not read again from where they stood.
TEST_F(LiveCapture, WhatAPauseLeftOutStaysOutThroughARestore) {
    startCapturing();
    append(kRollout, metaLine() + turn("user", "before the backup"));
    ASSERT_TRUE(storedCount(1));
    QString error;
    const std::atomic<bool> noStop{false};
    const auto backupName = helper::takeBackup(helper::databasePathOf(h.profile),
                                               helper::backupsFolderOf(h.profile),
                                               helper::nowMillis() - 60000, noStop, &error);
    ASSERT_TRUE(backupName.has_value()) << error.toStdString();

    EXPECT_EQ(daemon->stop(SIGTERM), 0);
    {
        helper::Store store = h.openStore(); // the pause began an hour ago
        store.setSetting(QStringLiteral("live_capture.stopped_at"),
                         QString::number(helper::nowSeconds() - 3600));
    }
    append(kRollout, turn("assistant", "written while paused"));
    startCapturing();
    append(kRollout, turn("user", "after the pause"));
    ASSERT_TRUE(storedCount(2));

    // The restore stops the running service through the recorded tool, as the service
    // manager would, and starts it again; this test starts the daemon itself.
    const FakeTool launchctl(h.home.toolDir() + QStringLiteral("/launchctl"),
                             QStringLiteral("[ \"$1\" = bootout ] && kill -TERM %1; exit 0").arg(daemon->pid()));
    h.home.write(QDir(h.home.path()).relativeFilePath(h.profile.helperApp + QStringLiteral("/.launchctl")),
                 launchctl.path().toUtf8() + '\n');
    const HelperRun restored =
        runHelper(h.home.path(), {QStringLiteral("restore-backup"), *backupName, QStringLiteral("--json")});
    ASSERT_EQ(restored.exitCode, 0) << restored.output.constData();
    EXPECT_EQ(daemon->wait(), 0);
    EXPECT_THAT(codexMessages(), ElementsAre("L2 user: before the backup"));

    startCapturing();
    append(kRollout, turn("assistant", "after the restore"));
    ASSERT_TRUE(storedCount(2));
    EXPECT_THAT(codexMessages(), ElementsAre("L2 user: before the backup", "L5 assistant: after the restore"));
    EXPECT_FALSE(QFileInfo::exists(helper::captureRewoundPathOf(h.profile)));
}

// A restore that died after rewinding the database leaves its guard: capture then takes
// nothing already written, rather than what the old marks would let it read again.
TEST_F(LiveCapture, AnUnfinishedRestoreMakesCaptureTakeNothingAlreadyWritten) {
    startCapturing();
    append(kRollout, metaLine() + turn("user", "one"));
    ASSERT_TRUE(storedCount(1));
    EXPECT_EQ(daemon->stop(SIGKILL), 128 + SIGKILL);
    append(kRollout, turn("assistant", "written while the restore ran"));
    h.home.write(QDir(h.home.path()).relativeFilePath(helper::captureRewoundPathOf(h.profile)), "restore\n");
    startCapturing();
    append(kRollout, turn("user", "afterwards"));
    ASSERT_TRUE(storedCount(2));
    EXPECT_THAT(codexMessages(), ElementsAre("L2 user: one", "L4 user: afterwards"));
    EXPECT_FALSE(QFileInfo::exists(helper::captureRewoundPathOf(h.profile)));
}

// History already on disk when capture first runs is left to the import; a session
// captured live and then imported holds each message once.
TEST_F(LiveCapture, CaptureAndImportShareIds) {
    const QString old = QStringLiteral(".codex/archived_sessions/rollout-2026-01-01T09-00-00-11111111-2222-3333-4444-555555555555.jsonl");
    append(old, QByteArray(R"({"timestamp":"2026-01-01T09:00:00.000Z","type":"session_meta","payload":{"id":"11111111-2222-3333-4444-555555555555"}})") + "\n" +
                    turn("user", "old question") + turn("assistant", "old answer"));
    startCapturing();
    append(kRollout, metaLine() + turn("user", "rename the module") +
                         turn("assistant", "Renamed it to core."));
    ASSERT_TRUE(storedCount(2));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sessions"), 1) << "history on disk is not captured";

    const HelperRun run = runHelper(h.home.path(), {QStringLiteral("import"), QStringLiteral("codex"),
                                                    h.home.path() + QStringLiteral("/.codex")});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_EQ(codexMessages().size(), 2u);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sessions"), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages"), 4);

    // And the other way round: what the import stored is not stored again by capture.
    append(old, turn("user", "a late follow-up"));
    ASSERT_TRUE(eventually([&] { return scalar("SELECT COUNT(*) FROM messages") == 5; }, 10000));
    EXPECT_EQ(messages(QStringLiteral("codex:11111111-2222-3333-4444-555555555555")).size(), 3u);
}

// "mimo: pin this" said in a captured session pins the section before it: once, with
// every field of the pin record, and not again when the AI's own pin tool asks for the
// same section. A session imported later with the same command pins nothing.
TEST_F(LiveCapture, PinCommandsInCapturedSessionsPinTheSectionBeforeThem) {
    QDir().mkpath(path(QStringLiteral(".claude/projects")));
    startCapturing();
    append(kRollout, metaLine() + turn("user", "how do we shard the index?") +
                         turn("assistant", "Shard by month and keep a small manifest."));
    ASSERT_TRUE(storedCount(2));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pins"), 0);
    append(kRollout, turn("user", "MIMO:  Pin this") + turn("assistant", "Pinned."));
    ASSERT_TRUE(eventually([&] { return scalar("SELECT COUNT(*) FROM pins") == 1; }, 10000));
    {
        helper::Store store = h.openStore();
        const helper::PinRecord pin = store.pins().front();
        EXPECT_EQ(pin.sessionId, QStringLiteral("codex:") + QLatin1String(kSessionId));
        EXPECT_EQ(pin.source, QStringLiteral("codex"));
        EXPECT_EQ(pin.title, QStringLiteral("how do we shard the index?"));
        EXPECT_EQ(pin.summary, QStringLiteral("Shard by month and keep a small manifest."));
        EXPECT_EQ(pin.scope, QStringLiteral("section"));
        EXPECT_EQ(pin.anchorStartCaptureId, QStringLiteral("0"));
        EXPECT_EQ(pin.anchorEndCaptureId, QStringLiteral("1"));
        EXPECT_EQ(pin.anchorCaptureCount, 2);
        EXPECT_TRUE(pin.anchorStartTs && pin.anchorEndTs && !pin.createdAt.isEmpty());
    }
    // The AI's pin tool, called for the same conversation, gives back that pin.
    {
        helper::Store store = h.openStore();
        helper::PinRequest request;
        request.sessionId = QStringLiteral("codex:") + QLatin1String(kSessionId);
        const helper::PinOutcome outcome = helper::createPin(store, request, helper::nowMillis());
        ASSERT_TRUE(outcome.pin);
        EXPECT_EQ(outcome.pin->pinId, store.pins().front().pinId);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pins"), 1);

    // Claude Code: the command at the start of a longer message counts, a mention inside
    // one does not.
    const QString file = QStringLiteral(".claude/projects/-home-ana-proj/6a0c2c0e-1111-4222-8333-944444444444.jsonl");
    const auto line = [](const char* type, const char* uuid, const QByteArray& message) {
        return QByteArray(R"({"parentUuid":null,"isSidechain":false,"cwd":"/home/ana/proj","sessionId":"6a0c2c0e-1111-4222-8333-944444444444","type":")") +
               type + R"(","uuid":")" + uuid + R"(","timestamp":"2026-12-13T09:00:00.000Z","message":)" + message + "}\n";
    };
    append(file, line("user", "u1", R"({"role":"user","content":"what does recall: pin this do?"})") +
                     line("assistant", "a1", R"({"role":"assistant","content":[{"type":"text","text":"It pins the section."}]})") +
                     line("user", "u2", R"({"role":"user","content":"recall: pin this - the linker notes"})"));
    const QString session = QStringLiteral("claude-code:6a0c2c0e-1111-4222-8333-944444444444");
    ASSERT_TRUE(eventually([&] { return scalar("SELECT COUNT(*) FROM pins") == 2; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pins"), 2);
    {
        helper::Store store = h.openStore();
        helper::Query q = store.db().prepare("SELECT source, title, anchor_start_capture_id FROM pins"
                                             " WHERE session_id = '" + session + "'");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.text(0), "claude-code");
        EXPECT_EQ(q.text(1), "what does recall: pin this do?");
        EXPECT_EQ(q.text(2), "0");
    }

    // An old session from an export, imported: its command was answered long ago.
    const QString old = QStringLiteral("exports/rollout-2026-01-01T09-00-00-11111111-2222-3333-4444-555555555555.jsonl");
    append(old, QByteArray(R"({"timestamp":"2026-01-01T09:00:00.000Z","type":"session_meta","payload":{"id":"11111111-2222-3333-4444-555555555555"}})") + "\n" +
                    turn("user", "old question") + turn("assistant", "old answer") + turn("user", "mimo: pin this"));
    const HelperRun run = runHelper(h.home.path(), {QStringLiteral("import"), QStringLiteral("codex"), path(old)});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_EQ(messages(QStringLiteral("codex:11111111-2222-3333-4444-555555555555")).size(), 3u);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pins"), 2);
}

// The status file tells the application that Codex is captured, and when it last was;
// apps whose capture does not exist on Linux claim no read.
TEST_F(LiveCapture, StatusSaysCodexIsCaptured) {
    const QString codex = h.home.toolDir() + QStringLiteral("/codex");
    const QString claude = h.home.toolDir() + QStringLiteral("/claude-desktop");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), codex));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), claude));
    const pid_t codexPid = spawnProcess(codex, {QStringLiteral("60")}, helperEnvironment(h.home.path()));
    const pid_t claudePid = spawnProcess(claude, {QStringLiteral("60")}, helperEnvironment(h.home.path()));
    startCapturing();
    const qint64 before = helper::nowSeconds();
    append(kRollout, metaLine() + turn("user", "rename the module"));
    ASSERT_TRUE(storedCount(1));

    std::optional<QMap<QString, AppCaptureStatus>> parsed;
    ASSERT_TRUE(eventually([&] {
        parsed = parseAppStatusFile(readFile(h.profile.appStatusFile), {});
        return parsed && parsed->value("Codex").lastCaptureAt &&
               parsed->value("Codex").lastCaptureAt->toSecsSinceEpoch() >= before &&
               parsed->value("Claude").isRunning;
    }, 10000));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(chipState(parsed->value("Codex"), false, now), ChipState::capturing);
    EXPECT_EQ(chipState(parsed->value("Claude"), false, now), ChipState::open);
    EXPECT_FALSE(parsed->value("Codex").lastError.has_value());

    for (const pid_t pid : {codexPid, claudePid}) {
        ::kill(pid, SIGKILL);
        waitForExit(pid);
    }
}

} // namespace
