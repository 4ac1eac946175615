/*
 * Tests agent registration at two levels: the editors that add or remove the helper's MCP server
 * entry and its read-tool permission rules in a JSON file's bytes, and the helper binary's setup
 * command run in a throwaway home. The editors must change only the bytes they need to, report
 * Changed, Unchanged or Failed, and record what they created (madeServers, madeAllow,
 * madePermissions), so that a later removal gives back the file byte for byte. The AgentSetup
 * fixture writes an executable file where the profile expects the helper. It then runs setup and
 * setup remove against real config files and checks their bytes, the command's output and its exit
 * code.
 */
#include "HelperHome.h"
#include "HelperProcess.h"
#include "recall/ClaudePermissions.h"
#include "recall/McpServersJson.h"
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
using helper::McpJsonEdit;
using helper::PermissionsEdit;

namespace {

// A fixed helper path lets the expected entry be written out in full; kEntry is the exact compact
// JSON the editor must insert, with its keys in alphabetical order.
const QString kHelper = QStringLiteral("/home/me/.local/share/Mimora/mimora-helper/mimora-helper");
const QByteArray kEntry = "{\"args\":[\"mcp\"],\"command\":\"" + kHelper.toUtf8() +
                          "\",\"env\":{},\"type\":\"stdio\"}";

TEST(McpJsonEdit, AddsTheServerAndKeepsEveryOtherByte) {
    struct Case {
        QByteArray before;
        McpJsonEdit::Result result;
        QByteArray after; // empty: only checked for being a registration
    };
    // A file laid out with two-space indents: the new entry must take the same indent, and the
    // comma goes after the closing brace of the entry before it.
    const QByteArray pretty = "{\n  \"numStartups\": 12,\n  \"mcpServers\": {\n    \"other\": {\n"
                              "      \"command\": \"npx\"\n    }\n  },\n  \"projects\": {}\n}\n";
    // The empty input, as for a file that does not exist yet, must still give a registration; its
    // exact bytes are not fixed, only that they read back as one.
    const Case cases[] = {
        {"", McpJsonEdit::Result::Changed, {}},
        {"{}", McpJsonEdit::Result::Changed, "{\n  \"mcpServers\": {\"mimora\": " + kEntry + "}\n}"},
        // Keys stay in their order, untouched; the new one comes last, laid out like them.
        {"{\"numStartups\": 3, \"projects\": {\"/x\": {\"mcpServers\": {}}}}",
         McpJsonEdit::Result::Changed,
         "{\"numStartups\": 3, \"projects\": {\"/x\": {\"mcpServers\": {}}}, \"mcpServers\": {\"mimora\": " +
             kEntry + "}}"},
        {pretty, McpJsonEdit::Result::Changed,
         "{\n  \"numStartups\": 12,\n  \"mcpServers\": {\n    \"other\": {\n      \"command\": \"npx\"\n"
         "    },\n    \"mimora\": " + kEntry + "\n  },\n  \"projects\": {}\n}\n"},
        // An empty servers object of the user's keeps to its line.
        {"{\"theme\": \"dark\", \"mcpServers\": {}}", McpJsonEdit::Result::Changed,
         "{\"theme\": \"dark\", \"mcpServers\": {\"mimora\": " + kEntry + "}}"},
        // A stale entry is replaced in place.
        {"{\"mcpServers\": {\"mimora\": {\"command\": \"/old\"}, \"b\": {\"command\": \"x\"}}}",
         McpJsonEdit::Result::Changed,
         "{\"mcpServers\": {\"mimora\": " + kEntry + ", \"b\": {\"command\": \"x\"}}}"},
        {"{\"mcpServers\": {\"mimora\": " + kEntry + "}}", McpJsonEdit::Result::Unchanged,
         "{\"mcpServers\": {\"mimora\": " + kEntry + "}}"},
        // What a parser cannot read, or a list where servers belong, stays as it is.
        {"{\"numStartups\": 3,", McpJsonEdit::Result::Failed, {}},
        {"[1, 2]", McpJsonEdit::Result::Failed, {}},
        {"{\"mcpServers\": [\"mimora\"]}", McpJsonEdit::Result::Failed, {}},
    };
    for (const Case& c : cases) {
        const McpJsonEdit edit = helper::addMcpServer(c.before, helper::claudeServerEntry(kHelper));
        EXPECT_EQ(edit.result, c.result) << c.before.constData() << edit.error.toStdString();
        if (c.result == McpJsonEdit::Result::Failed) {
            // A refusal must not contain 'ok' anywhere, so it cannot be mistaken for the setup
            // command's success lines, which begin with 'ok:'.
            EXPECT_FALSE(edit.error.contains(QLatin1String("ok"))) << edit.error.toStdString();
            continue;
        }
        if (!c.after.isEmpty()) {
            EXPECT_EQ(edit.text, c.after) << c.before.constData();
        }
        // Every result that did not fail must read back as registered, and a second add on it must
        // change nothing, so the edit is idempotent.
        EXPECT_TRUE(helper::hasMcpServer(edit.text)) << edit.text.constData();
        EXPECT_EQ(helper::addMcpServer(edit.text, helper::claudeServerEntry(kHelper)).result,
                  McpJsonEdit::Result::Unchanged);
        // Where the file had keys and no entry of ours, removal with what the edit made
        // gives back the very bytes it had (an empty object comes back on two lines).
        if (c.before.contains(':') && !c.before.contains("mimora")) {
            // madeServers tells removal whether the add created the servers object, so that
            // removal drops it as well; the ':' check skips the empty input and '{}', and the
            // 'mimora' check skips inputs whose old entry a removal cannot bring back.
            EXPECT_EQ(helper::removeMcpServer(edit.text, edit.madeServers).text, c.before);
        }
    }
}

TEST(McpJsonEdit, RemovesOnlyTheMimoraServer) {
    // other is a server of the user's that must survive every removal; ours is the exact entry
    // setup writes.
    const QByteArray other = "\"other\": {\"command\": \"npx\"}";
    const QByteArray ours = "\"mimora\": " + kEntry;
    struct Case {
        QByteArray before;
        bool dropEmptyServers; // setup made the servers object
        McpJsonEdit::Result result;
        QByteArray after;
    };
    // Removing ours from before other also removes the ', ' after it; removing it from after other
    // removes the ',\n  ' before it. dropEmptyServers drops the servers key, with its comma and
    // newline, only when our entry was taken out of it and left it empty; an object that is
    // already empty and has no entry stays as it is.
    const Case cases[] = {
        {"{\"a\": 1, \"mcpServers\": {" + other + "}}", true, McpJsonEdit::Result::Unchanged,
         "{\"a\": 1, \"mcpServers\": {" + other + "}}"},
        {"{\"a\": 1, \"mcpServers\": {" + ours + ", " + other + "}}", true, McpJsonEdit::Result::Changed,
         "{\"a\": 1, \"mcpServers\": {" + other + "}}"},
        {"{\"mcpServers\": {" + other + ",\n  " + ours + "\n}, \"z\": 2}", false, McpJsonEdit::Result::Changed,
         "{\"mcpServers\": {" + other + "\n}, \"z\": 2}"},
        // The user's own servers object stays, even emptied; the one setup made goes.
        {"{\n  \"mcpServers\": {\n    " + ours + "\n  }\n}\n", false, McpJsonEdit::Result::Changed,
         "{\n  \"mcpServers\": {\n  }\n}\n"},
        {"{\n  \"theme\": \"dark\",\n  \"mcpServers\": {\"mimora\": " + kEntry + "}\n}\n", true,
         McpJsonEdit::Result::Changed, "{\n  \"theme\": \"dark\"\n}\n"},
        {"{\"mcpServers\": {}, \"theme\": \"dark\"}", true, McpJsonEdit::Result::Unchanged,
         "{\"mcpServers\": {}, \"theme\": \"dark\"}"},
        // A repeated key goes every time, whichever a parser keeps.
        {"{\"mcpServers\": {" + ours + ", " + other + ", \"mimora\": {\"command\": \"x\"}}}", true,
         McpJsonEdit::Result::Changed, "{\"mcpServers\": {" + other + "}}"},
        {"{\"mcpServers\": ", false, McpJsonEdit::Result::Failed, {}},
    };
    for (const Case& c : cases) {
        const McpJsonEdit edit = helper::removeMcpServer(c.before, c.dropEmptyServers);
        EXPECT_EQ(edit.result, c.result) << c.before.constData() << edit.error.toStdString();
        if (c.result != McpJsonEdit::Result::Failed) {
            EXPECT_EQ(edit.text, c.after) << c.before.constData();
        }
    }
}

// A file that is not JSON is refused with the place where it stops being JSON.
TEST(McpJsonEdit, ARefusalSaysTheLineAndColumn) {
    const QByteArray broken = "{\n  \"numStartups\": 4,\n  \"theme\": dark\n}\n";
    // Add and remove both run on the same broken bytes, and each must refuse with the same line
    // and column.
    for (const McpJsonEdit& edit : {helper::addMcpServer(broken, helper::claudeServerEntry(kHelper)),
                                    helper::removeMcpServer(broken)}) {
        EXPECT_EQ(edit.result, McpJsonEdit::Result::Failed);
        EXPECT_TRUE(edit.error.contains(QLatin1String("line 3, column 12"))) << edit.error.toStdString();
        // The check ignores case and matches inside words, so the message cannot use a word such
        // as 'broken' or 'token'.
        EXPECT_FALSE(edit.error.contains(QLatin1String("ok"), Qt::CaseInsensitive)) << edit.error.toStdString();
    }
}

TEST(ClaudePermissions, AllowsTheReadToolsAndTakesOutOnlyThoseRules) {
    // The four read tools, in this order, are the rules setup allows; mcp__mimora__pin is not
    // among them, and the loop below checks that it never gets allowed.
    const QStringList rules = helper::readToolRules();
    EXPECT_EQ(rules, QStringList({"mcp__mimora__search", "mcp__mimora__recent_sessions",
                                  "mcp__mimora__read_session", "mcp__mimora__read_pin"}));
    // The rules joined as they appear in a one-line list; the cases that expect compact JSON
    // remove the space after each comma.
    const QByteArray added = R"("mcp__mimora__search", "mcp__mimora__recent_sessions", )"
                             R"("mcp__mimora__read_session", "mcp__mimora__read_pin")";
    struct Case {
        const char* what;
        QByteArray before;
        PermissionsEdit::Result result;
        QByteArray after; // empty: not compared
    };
    // An allow list laid out one rule per line: the new rules must each go on a line of their own
    // at the same indent.
    const QByteArray pretty = "{\n  \"model\": \"opus\",\n  \"permissions\": {\n    \"allow\": [\n"
                              "      \"Bash(ls:*)\"\n    ]\n  }\n}\n";
    // In 'one allowed, one denied' three rules are added, not four: search is already there and
    // read_pin is denied by the user; a rule naming the whole server covers all four, so nothing
    // changes.
    const Case cases[] = {
        {"no file", "", PermissionsEdit::Result::Changed, {}},
        {"no permissions", "{\"model\": \"opus\"}", PermissionsEdit::Result::Changed,
         "{\"model\": \"opus\", \"permissions\": {\"allow\": [" + QByteArray(added).replace(", ", ",") + "]}}"},
        {"permissions without allow", "{\"permissions\": {\"defaultMode\": \"plan\"}}",
         PermissionsEdit::Result::Changed,
         "{\"permissions\": {\"defaultMode\": \"plan\", \"allow\": [" + QByteArray(added).replace(", ", ",") + "]}}"},
        {"a list laid out on lines", pretty, PermissionsEdit::Result::Changed,
         "{\n  \"model\": \"opus\",\n  \"permissions\": {\n    \"allow\": [\n      \"Bash(ls:*)\",\n"
         "      \"mcp__mimora__search\",\n      \"mcp__mimora__recent_sessions\",\n"
         "      \"mcp__mimora__read_session\",\n      \"mcp__mimora__read_pin\"\n    ]\n  }\n}\n"},
        // The user's own rule and denial stand; only what is missing is added.
        {"one allowed, one denied",
         R"({"permissions": {"allow": ["mcp__mimora__search"], "deny": ["mcp__mimora__read_pin"]}})",
         PermissionsEdit::Result::Changed,
         R"({"permissions": {"allow": ["mcp__mimora__search", "mcp__mimora__recent_sessions", "mcp__mimora__read_session"], "deny": ["mcp__mimora__read_pin"]}})"},
        {"the whole server allowed", R"({"permissions": {"allow": ["mcp__mimora"]}})",
         PermissionsEdit::Result::Unchanged, R"({"permissions": {"allow": ["mcp__mimora"]}})"},
        {"permissions that are a list", R"({"permissions": ["mcp__mimora__search"]})", PermissionsEdit::Result::Failed, {}},
        {"not JSON", "{\"permissions\": {", PermissionsEdit::Result::Failed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PermissionsEdit edit = helper::allowRules(c.before, rules);
        // ASSERT_EQ ends the test on a wrong result, because the checks below read edit.text as
        // JSON.
        ASSERT_EQ(edit.result, c.result) << edit.error.toStdString();
        if (c.result == PermissionsEdit::Result::Failed) {
            EXPECT_FALSE(edit.error.contains(QLatin1String("ok"), Qt::CaseInsensitive));
            continue;
        }
        if (!c.after.isEmpty()) {
            EXPECT_EQ(edit.text, c.after);
        }
        // Whatever the layout, the allow array must hold each rule reported in added, since added
        // is exactly what revocation may take out again.
        const QJsonArray allow = QJsonDocument::fromJson(edit.text).object()[QStringLiteral("permissions")][QStringLiteral("allow")].toArray();
        for (const QString& rule : edit.added)
            EXPECT_TRUE(allow.contains(rule)) << rule.toStdString();
        EXPECT_FALSE(allow.contains(QStringLiteral("mcp__mimora__pin")));
        // A second allow on the edited text must change nothing.
        EXPECT_EQ(helper::allowRules(edit.text, rules).result, PermissionsEdit::Result::Unchanged);
        // Taking out what was added gives back the bytes the file had.
        if (!c.before.isEmpty()) {
            // revokeRules is given what allowRules made: the rules it added, and whether it
            // created the allow list and the permissions object, so those containers go only when
            // it made them and the file comes back byte for byte.
            const PermissionsEdit revoked =
                helper::revokeRules(edit.text, edit.added, edit.madeAllow, edit.madePermissions);
            EXPECT_EQ(revoked.text, c.before) << revoked.error.toStdString();
        }
    }
}

class AgentSetup : public ::testing::Test {
protected:
    // Before each test an owner-executable file is written at the profile's helper path, so the
    // path setup writes into each config names a runnable file.
    void SetUp() override {
        QDir().mkpath(QFileInfo(h.profile.helperExecutable).absolutePath());
        QFile exe(h.profile.helperExecutable);
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
        exe.write("#!/bin/sh\n");
        exe.close();
        exe.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Runs the helper binary against the fixture's home; extraEnv holds NAME=value entries such as
    // CODEX_HOME.
    HelperRun run(const QStringList& args, const QStringList& extraEnv = {}) {
        return runHelper(h.home.path(), args, extraEnv);
    }

    // A missing or unreadable file reads as empty bytes, so a check on an absent file compares
    // against an empty array instead of failing to open it.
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
    // An existing TOML file gets a blank line and then mimoraServerTable's text appended; the file
    // under ~/.codex must not be created.
    EXPECT_EQ(read(QStringLiteral("codex-home/config.toml")),
              "model = \"o3\"\n\n" + helper::mimoraServerTable(h.profile.helperExecutable));
    EXPECT_FALSE(QFileInfo::exists(h.home.path() + QStringLiteral("/.codex/config.toml")));

    // Claude Code's file keeps its keys; Claude Desktop is set up only where it has a file.
    const QByteArray claude = "{\n  \"numStartups\": 4,\n  \"theme\": \"dark\"\n}\n";
    h.home.write(QStringLiteral(".claude.json"), claude);
    HelperRun claudeRun = run({QStringLiteral("setup"), QStringLiteral("claude-code")});
    EXPECT_EQ(claudeRun.exitCode, 0) << claudeRun.output.constData();
    EXPECT_TRUE(claudeRun.output.contains("ok: Claude Code")) << claudeRun.output.constData();
    // With no desktop config file present, setup neither touches that agent nor mentions it.
    EXPECT_FALSE(claudeRun.output.contains("Claude Desktop"));
    // The original keys keep their layout; the only change to them is the comma after the last
    // one, before the new key.
    EXPECT_TRUE(read(QStringLiteral(".claude.json")).startsWith("{\n  \"numStartups\": 4,\n  \"theme\": \"dark\",\n"));
    const QJsonObject server = QJsonDocument::fromJson(read(QStringLiteral(".claude.json")))
                                   .object()[QStringLiteral("mcpServers")][QStringLiteral("mimora")]
                                   .toObject();
    EXPECT_EQ(server[QStringLiteral("command")].toString(), h.profile.helperExecutable);
    EXPECT_EQ(server[QStringLiteral("args")].toArray().first().toString(), QStringLiteral("mcp"));

    const QByteArray desktop = "{\"mcpServers\": {\"files\": {\"command\": \"npx\"}}}";
    h.home.write(QStringLiteral(".config/Claude/claude_desktop_config.json"), desktop);
    claudeRun = run({QStringLiteral("setup"), QStringLiteral("claude-code")});
    // Once the desktop config exists, the same command registers there and reports the agent set
    // up earlier as already connected.
    EXPECT_TRUE(claudeRun.output.contains("ok: Claude Desktop is connected")) << claudeRun.output.constData();
    EXPECT_TRUE(claudeRun.output.contains("ok: Claude Code was already connected"));

    // An unreadable file is refused and kept.
    h.home.write(QStringLiteral(".claude.json"), "{\"numStartups\": ");
    const HelperRun broken = run({QStringLiteral("setup"), QStringLiteral("claude-code")});
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_FALSE(broken.output.contains("ok: Claude Code")) << broken.output.constData();
    EXPECT_EQ(read(QStringLiteral(".claude.json")), "{\"numStartups\": ");
    // Column 17 is one past the end of the 16-byte input, where the parser ran out of text.
    EXPECT_TRUE(broken.output.contains("line 1, column 17")) << broken.output.constData();
    // The readable file is restored and registered again, so the removal below starts from three
    // registrations.
    h.home.write(QStringLiteral(".claude.json"), claude);
    run({QStringLiteral("setup"), QStringLiteral("claude-code")});

    // Removal takes out exactly what setup put in, in all three places: the blank line
    // and the servers object it made too, so the files are as they were.
    const HelperRun removed = run({QStringLiteral("setup"), QStringLiteral("remove")}, codexEnv);
    EXPECT_EQ(removed.exitCode, 0) << removed.output.constData();
    // Removal gets the same CODEX_HOME and so finds the TOML file there; the blank line goes with
    // the table.
    EXPECT_EQ(read(QStringLiteral("codex-home/config.toml")), "model = \"o3\"\n");
    EXPECT_EQ(read(QStringLiteral(".config/Claude/claude_desktop_config.json")), desktop);
    EXPECT_EQ(read(QStringLiteral(".claude.json")), claude);
    // Nothing left: a second removal changes nothing and says so.
    const HelperRun again = run({QStringLiteral("setup"), QStringLiteral("remove")}, codexEnv);
    // A second removal is still a success, with exit code 0, and says there was no registration.
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains("no registration")) << again.output.constData();
}

// Claude Code's permissions change only when asked for; Gemini CLI is set up like the
// others; files setup made are gone after removal, and the user's own rule stays.
TEST_F(AgentSetup, AllowsReadToolsWhenAskedAndRemovesWhatItMade) {
    // Claude Code moved by CLAUDE_CONFIG_DIR: its user configuration and its settings.
    const QString claudeDir = h.home.path() + QStringLiteral("/claude-dir");
    // CLAUDE_CONFIG_DIR moves both files: the server entry goes into .claude.json inside it and
    // the permission rules into settings.json there.
    const QStringList env{QStringLiteral("CLAUDE_CONFIG_DIR=") + claudeDir};
    const QByteArray settings = "{\n  \"permissions\": {\n    \"allow\": [\n      \"mcp__mimora__search\"\n"
                                "    ],\n    \"deny\": []\n  },\n  \"theme\": \"dark\"\n}\n";
    h.home.write(QStringLiteral("claude-dir/settings.json"), settings);

    const HelperRun plain = run({QStringLiteral("setup"), QStringLiteral("claude-code")}, env);
    EXPECT_EQ(plain.exitCode, 0) << plain.output.constData();
    EXPECT_TRUE(plain.output.contains("ok: Claude Code is connected")) << plain.output.constData();
    // Without the flag, setup leaves settings.json byte for byte as it was and only points to
    // --allow-read-tools in a note.
    EXPECT_TRUE(plain.output.contains("note: ") && plain.output.contains("--allow-read-tools"))
        << plain.output.constData();
    EXPECT_EQ(read(QStringLiteral("claude-dir/settings.json")), settings);
    EXPECT_TRUE(helper::hasMcpServer(read(QStringLiteral("claude-dir/.claude.json"))));
    EXPECT_FALSE(QFileInfo::exists(h.home.path() + QStringLiteral("/.claude.json")));

    const HelperRun allowed =
        run({QStringLiteral("setup"), QStringLiteral("claude-code"), QStringLiteral("--allow-read-tools")}, env);
    EXPECT_EQ(allowed.exitCode, 0) << allowed.output.constData();
    EXPECT_TRUE(allowed.output.contains("ok: Claude Code runs Mimora's read tools")) << allowed.output.constData();
    const QJsonArray allow = QJsonDocument::fromJson(read(QStringLiteral("claude-dir/settings.json")))
                                 .object()[QStringLiteral("permissions")][QStringLiteral("allow")]
                                 .toArray();
    // Four rules: search was already there and the three missing ones were added.
    EXPECT_EQ(allow.size(), 4) << read(QStringLiteral("claude-dir/settings.json")).constData();
    EXPECT_FALSE(allow.contains(QStringLiteral("mcp__mimora__pin")));
    const HelperRun again =
        run({QStringLiteral("setup"), QStringLiteral("claude-code"), QStringLiteral("--allow-read-tools")}, env);
    EXPECT_TRUE(again.output.contains("already runs Mimora's read tools")) << again.output.constData();
    const HelperRun badFlag =
        run({QStringLiteral("setup"), QStringLiteral("claude-code"), QStringLiteral("--allow-all")}, env);
    // An unknown flag exits with 2, while a broken file was only required to give a nonzero code.
    EXPECT_EQ(badFlag.exitCode, 2) << badFlag.output.constData();

    // No file existed under ~/.gemini, so setup creates it, and the entry must equal
    // geminiServerEntry exactly.
    const HelperRun gemini = run({QStringLiteral("setup"), QStringLiteral("gemini")});
    EXPECT_EQ(gemini.exitCode, 0) << gemini.output.constData();
    EXPECT_TRUE(gemini.output.contains("ok: Gemini CLI is connected")) << gemini.output.constData();
    const QJsonObject server = QJsonDocument::fromJson(read(QStringLiteral(".gemini/settings.json")))
                                   .object()[QStringLiteral("mcpServers")][QStringLiteral("mimora")]
                                   .toObject();
    EXPECT_EQ(server, helper::geminiServerEntry(h.profile.helperExecutable));
    // Without CODEX_HOME, the codex config goes under ~/.codex.
    const HelperRun codex = run({QStringLiteral("setup"), QStringLiteral("codex")});
    EXPECT_TRUE(codex.output.contains("ok: Codex is connected")) << codex.output.constData();

    const HelperRun removed = run({QStringLiteral("setup"), QStringLiteral("remove")}, env);
    EXPECT_EQ(removed.exitCode, 0) << removed.output.constData();
    // The settings go back to their exact bytes: the user's own search rule stays and only the
    // three added rules go.
    EXPECT_EQ(read(QStringLiteral("claude-dir/settings.json")), settings);
    // Files that did not exist before setup are deleted, not left empty.
    for (const char* made : {"claude-dir/.claude.json", ".gemini/settings.json", ".codex/config.toml"})
        EXPECT_FALSE(QFileInfo::exists(h.home.path() + QLatin1Char('/') + QLatin1String(made))) << made;
    // The folders setup made go with its files; the user's stays.
    for (const char* made : {".gemini", ".codex"})
        EXPECT_FALSE(QFileInfo::exists(h.home.path() + QLatin1Char('/') + QLatin1String(made))) << made;
    // claude-dir was made by the test, not by setup, so it stays.
    EXPECT_TRUE(QFileInfo(h.home.path() + QStringLiteral("/claude-dir")).isDir());
    // The agent-setup.json file in the data folder is gone once nothing is left to remove.
    EXPECT_FALSE(QFileInfo::exists(h.profile.dataFolder + QStringLiteral("/agent-setup.json")));
}

} // namespace
