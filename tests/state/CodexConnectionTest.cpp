/*
 * Tests how agent connections are judged and made. isCodexConfigured and agentConfigStartsMimora
 * read a config file and say whether the agent would start Mimora's server as a command. The
 * manager's connect actions run the back-end's setup once per burst of presses and raise a
 * connecting flag while it runs. They clear the needs-setup row only on the agent's own ok line.
 * The back-end is a FakeTool script at the helper path that records its calls.
 */
#include "memory/AgentConfig.h"
#include "memory/CodexConfig.h"
#include "state/MimoraManager.h"
#include "support/FakeTool.h"
#include "support/ManagerEnv.h"

#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;

// Read as Codex reads the file, and as the back-end's setup does: a table Codex would not
// start (disabled, an address, only in a comment) or a file it would not load is no
// connection; the header's spelling does not matter.
TEST(CodexConnection, ConfiguredOnlyWhenCodexWouldStartTheServer) {
    TempHome home;
    // A quoted table name counts, while a different letter case or another server does not; an
    // explicit enabled = true is the same as leaving it out.
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {"[mcp_servers.mimora]\ncommand = \"/x\"\n", true},
        {"model = \"o3\"\n[mcp_servers.\"mimora\"]\ncommand = \"/x\"\nargs = [\"mcp\"]\n", true},
        {"[mcp_servers.mimora]\ncommand = \"/x\"\nenabled = true\n", true},
        {"# [mcp_servers.mimora] was here\n", false},
        {"[MCP_Servers.Mimora]\ncommand = \"/x\"\n", false},
        {"[mcp_servers.other]\ncommand = \"/x\"\n", false},
        {"[mcp_servers.mimora]\ncommand = \"/x\"\nenabled = false\n", false},
        {"[mcp_servers.mimora]\nurl = \"http://127.0.0.1:9/mcp\"\n", false},
        {"[mcp_servers.mimora]\ncommand = \"/x\"\n[a]\nb = 1\n[a]\n", false}, // Codex cannot load it
        {"[mcp_servers.mimora]\ncommand = \"/x\"\n\xff\xfe", false}, // not UTF-8
    };
    // Each case rewrites the same file and passes the path home.write returns.
    for (const auto& [text, configured] : cases)
        EXPECT_EQ(isCodexConfigured(home.write(".codex/config.toml", text)), configured) << text.constData();
    // A file that does not exist is not a connection.
    EXPECT_FALSE(isCodexConfigured(home.path() + "/.codex/missing.toml"));
}

// Claude Code's ~/.claude.json and Gemini CLI's settings.json are read by the same rule.
TEST(ClaudeCodeConnection, ConfiguredWhenItsMimoraServerRunsACommand) {
    TempHome home;
    // Only a top-level mcpServers.mimora entry with a command counts. A url-only http entry, an
    // entry under one project, another server name and cut-off JSON all fail.
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {R"({"mcpServers": {"mimora": {"type": "stdio", "command": "/x", "args": ["mcp"]}}})", true},
        {R"({"numStartups": 2, "mcpServers": {"mimora": {"command": "/x"}}})", true},
        {R"({"mcpServers": {"mimora": {"type": "http", "url": "http://127.0.0.1:9/"}}})", false},
        {R"({"mcpServers": {"other": {"command": "/x"}}})", false},
        {R"({"projects": {"/p": {"mcpServers": {"mimora": {"command": "/x"}}}}})", false},
        {R"({"mcpServers": {"mimora": {"command": "/x"})", false},
    };
    for (const auto& [text, configured] : cases)
        EXPECT_EQ(agentConfigStartsMimora(home.write(".claude.json", text)), configured) << text.constData();
    EXPECT_FALSE(agentConfigStartsMimora(home.path() + "/missing.json"));
}

TEST(ClaudeCodeConnection, ConnectRunsItsSetupOnceAndNeedsClaudeCodesOwnOk) {
    ManagerEnv env;
    // Claude Desktop connected, Claude Code's file refused: not a success.
    FakeTool backend(env.profile.helperExecutable,
                     R"(case "$1 $2" in "setup claude-code") echo "ok: Claude Desktop is connected"; echo "error: Claude Code: no" ;; esac)");
    MimoraManager m(env.services());
    env.dispatcher.drain();
    m.setClaudeCodeNeedsSetup(true);
    std::vector<bool> results;
    // Two presses before the dispatcher runs lead to one setup run and a single callback result;
    // the second press gets none of its own.
    m.connectClaudeCode([&](bool ok) { results.push_back(ok); });
    m.connectClaudeCode([&](bool ok) { results.push_back(ok); });
    env.dispatcher.runMain();
    // The flag is up once the main queue has run, and down after the drain finishes the setup.
    EXPECT_TRUE(m.isConnectingClaudeCode());
    env.dispatcher.drain();
    EXPECT_FALSE(m.isConnectingClaudeCode());
    EXPECT_TRUE(m.claudeCodeNeedsSetup());
    EXPECT_EQ(results, std::vector<bool>{false});
    int setups = 0;
    for (const QStringList& call : backend.calls())
        setups += call == QStringList({"setup", "claude-code"}) ? 1 : 0;
    EXPECT_EQ(setups, 1);

    // A back-end printing Claude Code's own ok line makes the next press succeed and clears the
    // row.
    FakeTool working(env.profile.helperExecutable, R"(echo "ok: Claude Code is connected to Mimora's memory")");
    std::optional<bool> result;
    m.connectClaudeCode([&](bool ok) { result = ok; });
    env.dispatcher.drain();
    EXPECT_EQ(result, true);
    EXPECT_FALSE(m.claudeCodeNeedsSetup());
}

// Connect asks first; only "Allow Reading" lets setup add the read tools' rules, and rules
// it could not add are said in a second alert, with setup's reason.
TEST(ClaudeCodeConnection, ConnectAsksBeforeAllowingTheReadTools) {
    struct Case {
        const char* what;
        int answer;             // the button pressed; -1: the alert was dismissed
        const char* allowLine;  // what setup says of the rules when asked for them
        bool flagPassed;
        bool failureShown;
    };
    // Answer 0 presses the first button, "Allow Reading", and only that answer passes
    // --allow-read-tools.
    const Case cases[] = {
        {"allowed", 0, "ok: Claude Code runs Mimora's read tools without asking (mcp__mimora__search)", true, false},
        {"already allowed", 0, "ok: Claude Code already runs Mimora's read tools without asking", true, false},
        {"allowed, settings refused", 0,
         "error: Claude Code's settings: the configuration is not valid JSON (line 2, column 3: illegal value)",
         true, true},
        {"ask each time", 1, "", false, false},
        {"dismissed", -1, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManagerEnv env;
        FakeTool backend(env.profile.helperExecutable,
                         QStringLiteral(R"(echo "ok: Claude Code is connected to Mimora's memory"
if [ "$3" = --allow-read-tools ]; then echo "%1"; fi)")
                             .arg(QLatin1String(c.allowLine)));
        env.dialogs.alertAnswers = {c.answer};
        MimoraManager m(env.services());
        env.dispatcher.drain();
        m.setClaudeCodeNeedsSetup(true);
        std::optional<bool> result;
        m.connectClaudeCode([&](bool ok) { result = ok; });
        env.dispatcher.drain();
        // The connection succeeds in every case, even when setup could not add the rules.
        EXPECT_EQ(result, true);
        EXPECT_FALSE(m.claudeCodeNeedsSetup());
        std::vector<QStringList> setups;
        for (const QStringList& call : backend.calls())
            if (call.value(0) == QLatin1String("setup"))
                setups.push_back(call);
        ASSERT_EQ(setups.size(), 1u);
        EXPECT_EQ(setups.front(), c.flagPassed ? QStringList({"setup", "claude-code", "--allow-read-tools"})
                                               : QStringList({"setup", "claude-code"}));
        // The first alert is the question. A second one appears only when setup's rules line is an
        // error, and it carries setup's reason.
        ASSERT_EQ(env.dialogs.alerts.size(), c.failureShown ? 2u : 1u);
        EXPECT_EQ(env.dialogs.alerts.front().buttons.first(), QStringLiteral("Allow Reading"));
        EXPECT_TRUE(env.dialogs.alerts.front().text.contains(QLatin1String("mcp__mimora__read_pin")));
        EXPECT_FALSE(env.dialogs.alerts.front().text.contains(QLatin1String("mcp__mimora__pin")));
        if (c.failureShown) {
            EXPECT_TRUE(env.dialogs.alerts.back().text.contains(QLatin1String("line 2, column 3")))
                << env.dialogs.alerts.back().text.toStdString();
        }
    }
}

// Codex and Gemini CLI connect the same way: one setup run for two presses at once, the
// spinner while it runs, and the row gone only on the agent's own success.
TEST(CodexConnection, ConnectRunsTheSetupOnceAndClearsTheFlagOnSuccess) {
    struct Case {
        const char* target;
        const char* says;
        bool ok;
        // Member pointers let one loop drive Codex and Gemini CLI through the same connect, flag
        // and setter calls.
        void (MimoraManager::*connect)(std::function<void(bool)>);
        const bool& (MimoraManager::*connecting)() const;
        const bool& (MimoraManager::*needsSetup)() const;
        void (MimoraManager::*setNeedsSetup)(const bool&);
    };
    const Case cases[] = {
        {"codex", "codex: ok", true, &MimoraManager::connectCodex, &MimoraManager::isConnectingCodex,
         &MimoraManager::codexNeedsSetup, &MimoraManager::setCodexNeedsSetup},
        {"gemini", "ok: Gemini CLI is connected to Mimora's memory", true, &MimoraManager::connectGemini,
         &MimoraManager::isConnectingGemini, &MimoraManager::geminiNeedsSetup, &MimoraManager::setGeminiNeedsSetup},
        // Gemini CLI's file refused: another "ok" line is no success.
        {"gemini", "ok: nothing else to do\nerror: Gemini CLI: the configuration is not valid JSON", false,
         &MimoraManager::connectGemini, &MimoraManager::isConnectingGemini, &MimoraManager::geminiNeedsSetup,
         &MimoraManager::setGeminiNeedsSetup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + ": " + c.says);
        ManagerEnv env;
        FakeTool backend(env.profile.helperExecutable,
                         QStringLiteral(R"(case "$1 $2" in "setup %1") printf '%s\n' "%2" ;; esac)")
                             .arg(QLatin1String(c.target), QLatin1String(c.says)));
        MimoraManager m(env.services());
        env.dispatcher.drain();
        (m.*c.setNeedsSetup)(true);

        std::vector<bool> results;
        (m.*c.connect)([&](bool ok) { results.push_back(ok); });
        (m.*c.connect)([&](bool ok) { results.push_back(ok); }); // a second press at once
        env.dispatcher.runMain();
        EXPECT_TRUE((m.*c.connecting)());
        // Running the userInitiated queue runs the setup and ends the connecting state.
        env.dispatcher.runGlobal(Qos::userInitiated);
        EXPECT_FALSE((m.*c.connecting)());
        EXPECT_EQ((m.*c.needsSetup)(), !c.ok);
        EXPECT_EQ(results, std::vector<bool>{c.ok});
        int setups = 0;
        for (const QStringList& call : backend.calls())
            setups += call == QStringList({"setup", c.target}) ? 1 : 0;
        EXPECT_EQ(setups, 1);
    }
}

TEST(CodexConnection, FailureLeavesTheRow) {
    ManagerEnv env;
    // Setup prints only an error line, so the press fails, the row stays and the spinner stops.
    FakeTool backend(env.profile.helperExecutable, R"(echo "error: unknown command setup")");
    MimoraManager m(env.services());
    env.dispatcher.drain();
    m.setCodexNeedsSetup(true);
    std::optional<bool> result;
    m.connectCodex([&](bool ok) { result = ok; });
    env.dispatcher.drain();
    EXPECT_EQ(result, false);
    EXPECT_TRUE(m.codexNeedsSetup());
    EXPECT_FALSE(m.isConnectingCodex());
}
