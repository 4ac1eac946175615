#include "memory/ClaudeCodeConfig.h"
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
    for (const auto& [text, configured] : cases)
        EXPECT_EQ(isCodexConfigured(home.write(".codex/config.toml", text)), configured) << text.constData();
    EXPECT_FALSE(isCodexConfigured(home.path() + "/.codex/missing.toml"));
}

TEST(ClaudeCodeConnection, ConfiguredWhenItsMimoraServerRunsACommand) {
    TempHome home;
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {R"({"mcpServers": {"mimora": {"type": "stdio", "command": "/x", "args": ["mcp"]}}})", true},
        {R"({"numStartups": 2, "mcpServers": {"mimora": {"command": "/x"}}})", true},
        {R"({"mcpServers": {"mimora": {"type": "http", "url": "http://127.0.0.1:9/"}}})", false},
        {R"({"mcpServers": {"other": {"command": "/x"}}})", false},
        {R"({"projects": {"/p": {"mcpServers": {"mimora": {"command": "/x"}}}}})", false},
        {R"({"mcpServers": {"mimora": {"command": "/x"})", false},
    };
    for (const auto& [text, configured] : cases)
        EXPECT_EQ(isClaudeCodeConfigured(home.write(".claude.json", text)), configured) << text.constData();
    EXPECT_FALSE(isClaudeCodeConfigured(home.path() + "/missing.json"));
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
    m.connectClaudeCode([&](bool ok) { results.push_back(ok); });
    m.connectClaudeCode([&](bool ok) { results.push_back(ok); });
    env.dispatcher.runMain();
    EXPECT_TRUE(m.isConnectingClaudeCode());
    env.dispatcher.drain();
    EXPECT_FALSE(m.isConnectingClaudeCode());
    EXPECT_TRUE(m.claudeCodeNeedsSetup());
    EXPECT_EQ(results, std::vector<bool>{false});
    int setups = 0;
    for (const QStringList& call : backend.calls())
        setups += call == QStringList({"setup", "claude-code"}) ? 1 : 0;
    EXPECT_EQ(setups, 1);

    FakeTool working(env.profile.helperExecutable, R"(echo "ok: Claude Code is connected to Mimora's memory")");
    std::optional<bool> result;
    m.connectClaudeCode([&](bool ok) { result = ok; });
    env.dispatcher.drain();
    EXPECT_EQ(result, true);
    EXPECT_FALSE(m.claudeCodeNeedsSetup());
}

TEST(CodexConnection, ConnectRunsTheSetupOnceAndClearsTheFlagOnSuccess) {
    ManagerEnv env;
    FakeTool backend(env.profile.helperExecutable, R"(case "$1 $2" in "setup codex") echo "codex: ok" ;; esac)");
    MimoraManager m(env.services());
    env.dispatcher.drain();
    m.setCodexNeedsSetup(true);

    std::vector<bool> results;
    m.connectCodex([&](bool ok) { results.push_back(ok); });
    m.connectCodex([&](bool ok) { results.push_back(ok); }); // a second press at once
    env.dispatcher.runMain();
    EXPECT_TRUE(m.isConnectingCodex());
    env.dispatcher.runGlobal(Qos::userInitiated);
    EXPECT_FALSE(m.isConnectingCodex());
    EXPECT_FALSE(m.codexNeedsSetup());
    EXPECT_EQ(results, std::vector<bool>{true});
    int setups = 0;
    for (const QStringList& call : backend.calls())
        setups += call == QStringList({"setup", "codex"}) ? 1 : 0;
    EXPECT_EQ(setups, 1);
}

TEST(CodexConnection, FailureLeavesTheRow) {
    ManagerEnv env;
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
