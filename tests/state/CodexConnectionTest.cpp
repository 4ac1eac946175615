#include "memory/CodexConfig.h"
#include "state/MimoraManager.h"
#include "support/FakeTool.h"
#include "support/ManagerEnv.h"

#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;

TEST(CodexConnection, ConfiguredOnlyWithTheExactTableHeader) {
    TempHome home;
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {"[mcp_servers.mimora]\ncommand = \"/x\"\n", true},
        {"# [mcp_servers.mimora] was here\n", true},
        {"[MCP_Servers.Mimora]\n", false},
        {"[mcp_servers.other]\n", false},
        {"[mcp_servers.mimora]\n\xff\xfe", false}, // not UTF-8
    };
    for (const auto& [text, configured] : cases)
        EXPECT_EQ(isCodexConfigured(home.write(".codex/config.toml", text)), configured) << text.constData();
    EXPECT_FALSE(isCodexConfigured(home.path() + "/.codex/missing.toml"));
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
