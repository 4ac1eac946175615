#include "HelperHome.h"
#include "HelperProcess.h"
#include "recall/ClaudeConfig.h"
#include "recall/CodexConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;
using helper::ClaudeConfigEdit;

namespace {

const QString kHelper = QStringLiteral("/home/me/.local/share/Mimora/mimora-helper/mimora-helper");
const QByteArray kEntry = "{\"args\":[\"mcp\"],\"command\":\"" + kHelper.toUtf8() +
                          "\",\"env\":{},\"type\":\"stdio\"}";

TEST(ClaudeConfigEdit, AddsTheServerAndKeepsEveryOtherByte) {
    struct Case {
        QByteArray before;
        ClaudeConfigEdit::Result result;
        QByteArray after; // empty: only checked for being a registration
    };
    const QByteArray pretty = "{\n  \"numStartups\": 12,\n  \"mcpServers\": {\n    \"other\": {\n"
                              "      \"command\": \"npx\"\n    }\n  },\n  \"projects\": {}\n}\n";
    const Case cases[] = {
        {"", ClaudeConfigEdit::Result::Changed, {}},
        {"{}", ClaudeConfigEdit::Result::Changed, "{\n  \"mcpServers\": {\"mimora\": " + kEntry + "}\n}"},
        // Keys stay in their order, untouched; the new one comes last, laid out like them.
        {"{\"numStartups\": 3, \"projects\": {\"/x\": {\"mcpServers\": {}}}}",
         ClaudeConfigEdit::Result::Changed,
         "{\"numStartups\": 3, \"projects\": {\"/x\": {\"mcpServers\": {}}}, \"mcpServers\": {\"mimora\": " +
             kEntry + "}}"},
        {pretty, ClaudeConfigEdit::Result::Changed,
         "{\n  \"numStartups\": 12,\n  \"mcpServers\": {\n    \"other\": {\n      \"command\": \"npx\"\n"
         "    },\n    \"mimora\": " + kEntry + "\n  },\n  \"projects\": {}\n}\n"},
        // A stale entry is replaced in place.
        {"{\"mcpServers\": {\"mimora\": {\"command\": \"/old\"}, \"b\": {\"command\": \"x\"}}}",
         ClaudeConfigEdit::Result::Changed,
         "{\"mcpServers\": {\"mimora\": " + kEntry + ", \"b\": {\"command\": \"x\"}}}"},
        {"{\"mcpServers\": {\"mimora\": " + kEntry + "}}", ClaudeConfigEdit::Result::Unchanged,
         "{\"mcpServers\": {\"mimora\": " + kEntry + "}}"},
        // What a parser cannot read, or a list where servers belong, stays as it is.
        {"{\"numStartups\": 3,", ClaudeConfigEdit::Result::Failed, {}},
        {"[1, 2]", ClaudeConfigEdit::Result::Failed, {}},
        {"{\"mcpServers\": [\"mimora\"]}", ClaudeConfigEdit::Result::Failed, {}},
    };
    for (const Case& c : cases) {
        const ClaudeConfigEdit edit = helper::addClaudeServer(c.before, kHelper);
        EXPECT_EQ(edit.result, c.result) << c.before.constData() << edit.error.toStdString();
        if (c.result == ClaudeConfigEdit::Result::Failed) {
            EXPECT_FALSE(edit.error.contains(QLatin1String("ok"))) << edit.error.toStdString();
            continue;
        }
        if (!c.after.isEmpty()) {
            EXPECT_EQ(edit.text, c.after) << c.before.constData();
        }
        EXPECT_TRUE(helper::hasClaudeServer(edit.text)) << edit.text.constData();
        EXPECT_EQ(helper::addClaudeServer(edit.text, kHelper).result, ClaudeConfigEdit::Result::Unchanged);
    }
}

TEST(ClaudeConfigEdit, RemovesOnlyTheMimoraServer) {
    const QByteArray other = "\"other\": {\"command\": \"npx\"}";
    const QByteArray ours = "\"mimora\": " + kEntry;
    struct Case {
        QByteArray before;
        ClaudeConfigEdit::Result result;
        QByteArray after;
    };
    const Case cases[] = {
        {"{\"a\": 1, \"mcpServers\": {" + other + "}}", ClaudeConfigEdit::Result::Unchanged,
         "{\"a\": 1, \"mcpServers\": {" + other + "}}"},
        {"{\"a\": 1, \"mcpServers\": {" + ours + ", " + other + "}}", ClaudeConfigEdit::Result::Changed,
         "{\"a\": 1, \"mcpServers\": {" + other + "}}"},
        {"{\"mcpServers\": {" + other + ",\n  " + ours + "\n}, \"z\": 2}", ClaudeConfigEdit::Result::Changed,
         "{\"mcpServers\": {" + other + "\n}, \"z\": 2}"},
        {"{\n  \"mcpServers\": {\n    " + ours + "\n  }\n}\n", ClaudeConfigEdit::Result::Changed,
         "{\n  \"mcpServers\": {\n  }\n}\n"},
        {"{\"mcpServers\": ", ClaudeConfigEdit::Result::Failed, {}},
    };
    for (const Case& c : cases) {
        const ClaudeConfigEdit edit = helper::removeClaudeServer(c.before);
        EXPECT_EQ(edit.result, c.result) << c.before.constData() << edit.error.toStdString();
        if (c.result != ClaudeConfigEdit::Result::Failed) {
            EXPECT_EQ(edit.text, c.after) << c.before.constData();
        }
    }
}

class AgentSetup : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(QFileInfo(h.profile.helperExecutable).absolutePath());
        QFile exe(h.profile.helperExecutable);
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
        exe.write("#!/bin/sh\n");
        exe.close();
        exe.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    HelperRun run(const QStringList& args, const QStringList& extraEnv = {}) {
        return runHelper(h.home.path(), args, extraEnv);
    }

    QByteArray read(const QString& relative) const {
        QFile f(h.home.path() + QLatin1Char('/') + relative);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    HelperHome h;
};

TEST_F(AgentSetup, RegistersWithEveryAgentAndRemovesExactlyThat) {
    // Codex with CODEX_HOME: its own folder, not ~/.codex.
    const QString codexHome = h.home.path() + QStringLiteral("/codex-home");
    QDir().mkpath(codexHome);
    const QStringList codexEnv{QStringLiteral("CODEX_HOME=") + codexHome};
    h.home.write(QStringLiteral("codex-home/config.toml"), "model = \"o3\"\n");
    const HelperRun codex = run({QStringLiteral("setup"), QStringLiteral("codex")}, codexEnv);
    EXPECT_TRUE(codex.output.contains("ok")) << codex.output.constData();
    EXPECT_EQ(read(QStringLiteral("codex-home/config.toml")),
              "model = \"o3\"\n\n" + helper::mimoraServerTable(h.profile.helperExecutable));
    EXPECT_FALSE(QFileInfo::exists(h.home.path() + QStringLiteral("/.codex/config.toml")));

    // Claude Code's file keeps its keys; Claude Desktop is set up only where it has a file.
    const QByteArray claude = "{\n  \"numStartups\": 4,\n  \"theme\": \"dark\"\n}\n";
    h.home.write(QStringLiteral(".claude.json"), claude);
    HelperRun claudeRun = run({QStringLiteral("setup"), QStringLiteral("claude-code")});
    EXPECT_EQ(claudeRun.exitCode, 0) << claudeRun.output.constData();
    EXPECT_TRUE(claudeRun.output.contains("ok: Claude Code")) << claudeRun.output.constData();
    EXPECT_FALSE(claudeRun.output.contains("Claude Desktop"));
    EXPECT_TRUE(read(QStringLiteral(".claude.json")).startsWith("{\n  \"numStartups\": 4,\n  \"theme\": \"dark\",\n"));
    const QJsonObject server = QJsonDocument::fromJson(read(QStringLiteral(".claude.json")))
                                   .object()[QStringLiteral("mcpServers")][QStringLiteral("mimora")]
                                   .toObject();
    EXPECT_EQ(server[QStringLiteral("command")].toString(), h.profile.helperExecutable);
    EXPECT_EQ(server[QStringLiteral("args")].toArray().first().toString(), QStringLiteral("mcp"));

    const QByteArray desktop = "{\"mcpServers\": {\"files\": {\"command\": \"npx\"}}}";
    h.home.write(QStringLiteral(".config/Claude/claude_desktop_config.json"), desktop);
    claudeRun = run({QStringLiteral("setup"), QStringLiteral("claude-code")});
    EXPECT_TRUE(claudeRun.output.contains("ok: Claude Desktop is connected")) << claudeRun.output.constData();
    EXPECT_TRUE(claudeRun.output.contains("ok: Claude Code was already connected"));

    // An unreadable file is refused and kept.
    h.home.write(QStringLiteral(".claude.json"), "{\"numStartups\": ");
    const HelperRun broken = run({QStringLiteral("setup"), QStringLiteral("claude-code")});
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_FALSE(broken.output.contains("ok: Claude Code")) << broken.output.constData();
    EXPECT_EQ(read(QStringLiteral(".claude.json")), "{\"numStartups\": ");
    h.home.write(QStringLiteral(".claude.json"), claude);
    run({QStringLiteral("setup"), QStringLiteral("claude-code")});

    // Removal takes out exactly what setup put in, in all three places.
    const HelperRun removed = run({QStringLiteral("setup"), QStringLiteral("remove")}, codexEnv);
    EXPECT_EQ(removed.exitCode, 0) << removed.output.constData();
    EXPECT_EQ(read(QStringLiteral("codex-home/config.toml")), "model = \"o3\"\n\n");
    EXPECT_EQ(read(QStringLiteral(".config/Claude/claude_desktop_config.json")), desktop);
    // The servers object setup made stays, empty: the user may have kept one too.
    EXPECT_EQ(read(QStringLiteral(".claude.json")),
              "{\n  \"numStartups\": 4,\n  \"theme\": \"dark\",\n  \"mcpServers\": {}\n}\n");
    // Nothing left: a second removal changes nothing and says so.
    const HelperRun again = run({QStringLiteral("setup"), QStringLiteral("remove")}, codexEnv);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains("no registration")) << again.output.constData();
}

} // namespace
