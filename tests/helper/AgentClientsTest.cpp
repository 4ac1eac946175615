// The recall server and the agent setups with the real clients: the official MCP SDK
// client, the Codex CLI, Claude Code and Gemini CLI (pinned npm packages, installed by
// tests/agents/install.sh into the build tree). Codex and Claude Code run one turn
// against a loopback stand-in for their model APIs.
#include "HelperHome.h"
#include "HelperProcess.h"
#include "common/IsoTime.h"
#include "common/Paths.h"
#include "recall/CodexConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;

namespace {

// MIMORA_AGENTS_DIR comes from the build; the folder holds node_modules with the client launchers
// and the .mjs driver scripts the tests run with node.
const QString kAgents = QStringLiteral(MIMORA_AGENTS_DIR);

// The clients are part of the test setup: missing in CI is a failure, on a developer's
// machine without npm a skip that says why.
#define REQUIRE_AGENTS()                                                                       \
    do {                                                                                       \
        if (node().isEmpty() || !QFileInfo::exists(kAgents + QStringLiteral("/node_modules"))) { \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                           \
                FAIL() << "agent clients are not installed: run tests/agents/install.sh build"; \
            GTEST_SKIP() << "agent clients are not installed (needs npm): run "                \
                            "tests/agents/install.sh build";                                   \
        }                                                                                      \
    } while (0)

// Empty when node is not on PATH, which REQUIRE_AGENTS treats the same as the clients not being
// installed.
QString node() {
    return QStandardPaths::findExecutable(QStringLiteral("node"));
}

// Launcher paths under node_modules/.bin; they are not checked one by one, REQUIRE_AGENTS checks
// only that node_modules exists.
QString codex() {
    return kAgents + QStringLiteral("/node_modules/.bin/codex");
}

QString claude() {
    return kAgents + QStringLiteral("/node_modules/.bin/claude");
}

QString gemini() {
    return kAgents + QStringLiteral("/node_modules/.bin/gemini");
}

QJsonObject jsonOf(const HelperRun& run) {
    // The scripts print one JSON object last; anything before it is the tools' own noise.
    const qsizetype start = run.output.lastIndexOf("\n{") + 1;
    // Worked example: output "warn\n{\"a\":1}" gives lastIndexOf 4, so start is 5 and {"a":1} is
    // parsed. Without any "\n{" lastIndexOf gives -1, start becomes 0 and the whole output is
    // parsed. Output that does not parse gives an empty object, which the tests assert against.
    return QJsonDocument::fromJson(run.output.mid(start)).object();
}

// Returns the first tool with that name, or an empty object whose lookups give undefined values,
// so a missing tool fails the expectations instead of crashing.
QJsonObject toolNamed(const QJsonArray& tools, const QString& name) {
    for (const QJsonValue& t : tools)
        if (t[QStringLiteral("name")].toString() == name)
            return t.toObject();
    return {};
}

// A home whose Mimora data lives in a folder of its own (XDG_DATA_HOME), with the real
// helper installed there as the installer lays it out.
class InstalledHelper : public ::testing::Test {
protected:
    // Builds the installed layout: data home, Mimora folder, a copy of the helper under it, and a
    // separate codex home. Then it stores one session k1 whose user message and reply both mention
    // tokenizer. A failed ASSERT here ends the test before its body runs.
    void SetUp() override {
        dataHome = h.home.path() + QStringLiteral("/data");
        dataFolder = dataHome + QStringLiteral("/Mimora");
        installed = dataFolder + QStringLiteral("/mimora-helper/mimora-helper");
        QDir().mkpath(QFileInfo(installed).absolutePath());
        ASSERT_TRUE(QFile::copy(helperExecutable(), installed));
        codexHome = h.home.path() + QStringLiteral("/codex");
        QDir().mkpath(codexHome);
        QString error;
        // The folder must exist as a private folder before the Store opens memory.db inside it.
        ASSERT_TRUE(helper::ensurePrivateFolder(dataFolder, &error));
        helper::Store store(dataFolder + QStringLiteral("/memory.db"));
        // Times are relative to now: the session began 600 s ago and the reply came 10 s after the
        // question.
        const qint64 now = helper::nowSeconds();
        store.putSession({QStringLiteral("k1"), QStringLiteral("codex"), QStringLiteral("Parser"),
                          now - 600, now - 600, 0});
        store.addMessage({QStringLiteral("k1"), 0, QStringLiteral("user"),
                          QStringLiteral("How should we split the tokenizer from the parser?"), now - 600});
        store.addMessage({QStringLiteral("k1"), 1, QStringLiteral("assistant"),
                          QStringLiteral("Give the enchantment of a token stream to the parser."), now - 590});
    }

    // Runs the installed copy with XDG_DATA_HOME and CODEX_HOME set, so setup finds the data
    // folder and writes config.toml under codexHome.
    HelperRun setupCodex() {
        return runHelper(h.home.path(), {QStringLiteral("setup"), QStringLiteral("codex")},
                         {QStringLiteral("XDG_DATA_HOME=") + dataHome,
                          QStringLiteral("CODEX_HOME=") + codexHome},
                         installed);
    }

    QByteArray codexConfig() const {
        QFile f(codexHome + QStringLiteral("/config.toml"));
        // A missing file reads as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    HelperHome h;
    QString dataHome, dataFolder, installed, codexHome;
};

TEST_F(InstalledHelper, TheMcpSdkClientSeesAnnotatedToolsAndFindsTheMemory) {
    // The node script gets the installed helper path and the query; its last JSON object holds
    // instructions, tools, a search result, a bad-limit call and two pin results.
    REQUIRE_AGENTS();
    // Started without XDG_DATA_HOME, as an agent starts it: the installed helper still
    // opens the memory it was installed beside.
    const HelperRun run = runHelper(h.home.path(),
                                    {kAgents + QStringLiteral("/mcp_sdk_client.mjs"), installed,
                                     QStringLiteral("tokenizer")},
                                    {}, node());
    const QJsonObject out = jsonOf(run);
    ASSERT_FALSE(out.isEmpty()) << run.output.constData();
    ASSERT_FALSE(out.contains(QStringLiteral("error"))) << run.output.constData();

    const QString instructions = out[QStringLiteral("instructions")].toString();
    // The server's instructions must name each command phrase.
    for (const char* command : {"read pin", "read session", "search within pinned session", "pin this", "recall:"})
        EXPECT_TRUE(instructions.contains(QLatin1String(command))) << command;

    const QJsonArray tools = out[QStringLiteral("tools")].toArray();
    // Each of the four read tools must be marked read-only and closed-world; pin is then checked
    // as writing but not destructive and idempotent, which the double pin below bears out.
    for (const char* name : {"search", "recent_sessions", "read_session", "read_pin"}) {
        const QJsonObject hints = toolNamed(tools, QLatin1String(name))[QStringLiteral("annotations")].toObject();
        EXPECT_EQ(hints[QStringLiteral("readOnlyHint")], QJsonValue(true)) << name;
        EXPECT_EQ(hints[QStringLiteral("openWorldHint")], QJsonValue(false)) << name;
    }
    const QJsonObject pin = toolNamed(tools, QStringLiteral("pin"));
    const QJsonObject pinHints = pin[QStringLiteral("annotations")].toObject();
    EXPECT_EQ(pinHints[QStringLiteral("readOnlyHint")], QJsonValue(false));
    EXPECT_EQ(pinHints[QStringLiteral("destructiveHint")], QJsonValue(false));
    EXPECT_EQ(pinHints[QStringLiteral("idempotentHint")], QJsonValue(true));
    // Ranges and defaults are said in words too: clients may drop the schema's numbers.
    EXPECT_TRUE(toolNamed(tools, QStringLiteral("search"))[QStringLiteral("description")].toString().contains(
        QLatin1String("Up to 50 results, 10 by default")));
    EXPECT_TRUE(toolNamed(tools, QStringLiteral("read_session"))[QStringLiteral("description")].toString().contains(
        QLatin1String("at most 200")));
    const QJsonObject pinProps = pin[QStringLiteral("inputSchema")][QStringLiteral("properties")].toObject();
    for (const char* prop : {"scope", "tags", "title", "summary", "session_id", "app"})
        EXPECT_FALSE(pinProps[QLatin1String(prop)][QStringLiteral("description")].toString().isEmpty()) << prop;

    const QString found = out[QStringLiteral("search")][QStringLiteral("content")][0][QStringLiteral("text")].toString();
    // The hit must show the query word inside ⟦ ⟧ marks.
    EXPECT_TRUE(found.contains(QStringLiteral("⟦tokenizer⟧"))) << found.toStdString();
    // The script's call with an out-of-range limit must get an error naming the allowed range.
    EXPECT_TRUE(out[QStringLiteral("badLimit")][QStringLiteral("error")].toString().contains(
        QLatin1String("from 1 to 50")))
        << run.output.constData();
    // Pinning the same section twice gives one pin.
    const QJsonArray pins = out[QStringLiteral("pins")].toArray();
    ASSERT_EQ(pins.size(), 2);
    // Each pin result's text is itself JSON, and pin_id is read from that inner object.
    const auto pinId = [](const QJsonValue& r) {
        return QJsonDocument::fromJson(r[QStringLiteral("content")][0][QStringLiteral("text")].toString().toUtf8())
            .object()[QStringLiteral("pin_id")]
            .toString();
    };
    EXPECT_FALSE(pinId(pins[0]).isEmpty()) << run.output.constData();
    EXPECT_EQ(pinId(pins[0]), pinId(pins[1]));

    // Nothing was made where the memory is not.
    EXPECT_FALSE(QFileInfo::exists(h.profile.dataFolder + QStringLiteral("/memory.db")));
}

TEST_F(InstalledHelper, CodexCallsSearchInOneTurnAndTheModelGetsTheAnswer) {
    REQUIRE_AGENTS();
    // Setup must report ok before the client is run against the config it wrote.
    const HelperRun setup = setupCodex();
    ASSERT_TRUE(setup.output.contains("ok")) << setup.output.constData();

    const HelperRun run = runHelper(h.home.path(),
                                    {kAgents + QStringLiteral("/codex_turn.mjs"), codex(), codexHome,
                                     QStringLiteral("tokenizer")},
                                    {}, node());
    const QJsonObject out = jsonOf(run);
    ASSERT_FALSE(out.isEmpty()) << run.output.constData();
    EXPECT_EQ(out[QStringLiteral("exitCode")].toInt(), 0) << run.output.constData();
    const QString toolOutput = out[QStringLiteral("toolOutput")].toString();
    // The tool output must carry the marked hit and no approval text, so the call ran without
    // asking; the script counts two requests.
    EXPECT_TRUE(toolOutput.contains(QStringLiteral("⟦tokenizer⟧"))) << run.output.constData();
    EXPECT_FALSE(toolOutput.contains(QLatin1String("approval"))) << toolOutput.toStdString();
    EXPECT_EQ(out[QStringLiteral("requests")].toInt(), 2);
    // The test home's default data folder must stay without a memory file: the helper used the
    // installed memory only.
    EXPECT_FALSE(QFileInfo::exists(h.profile.dataFolder + QStringLiteral("/memory.db")));
}

TEST_F(InstalledHelper, CodexLoadsEveryConfigurationSetupCallsConnected) {
    REQUIRE_AGENTS();
    // TOML-quoted installed path, used to build a case whose disabled entry already points at this
    // helper.
    const QByteArray helperString = helper::tomlString(installed);
    struct Case {
        const char* what;
        QByteArray before;
        bool connects;
    };
    // connects true means setup must succeed and the client must list the server; false means
    // setup must refuse and leave the file byte for byte as it was.
    const Case cases[] = {
        {"no file", {}, true},
        {"a url entry", "[mcp_servers.mimora]\nurl = \"http://127.0.0.1:9/mcp\"\n", true},
        {"a disabled entry", "[mcp_servers.mimora]\ncommand = " + helperString + "\nargs = [\"mcp\"]\nenabled = false\n", true},
        {"a quoted header", "model = \"o3\"\n[mcp_servers.\"mimora\"]\ncommand = \"/old/helper\"\n", true},
        {"a dotted key then its table", "a.b = 1\n[a]\n", false},
        {"a value then a table under it", "[x]\ny = 1\n[x.y]\n", false},
        {"a server with command and url", "[mcp_servers.other]\ncommand = \"npx\"\nurl = \"http://127.0.0.1:9/\"\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(codexHome + QStringLiteral("/config.toml"));
        // An empty initializer gives a null QByteArray, the "no file" case; string literals are
        // never null, so every other row writes its file.
        if (!c.before.isNull())
            h.home.write(QStringLiteral("codex/config.toml"), c.before);
        const HelperRun setup = setupCodex();
        const HelperRun list = runHelper(h.home.path(), {QStringLiteral("mcp"), QStringLiteral("list"), QStringLiteral("--json")},
                                         {QStringLiteral("CODEX_HOME=") + codexHome}, codex());
        if (!c.connects) {
            EXPECT_NE(setup.exitCode, 0);
            EXPECT_FALSE(setup.output.contains("ok")) << setup.output.constData();
            // A refused setup must not touch the file.
            EXPECT_EQ(codexConfig(), c.before);
            // Codex itself refuses the file: the refusal was right.
            EXPECT_NE(list.exitCode, 0) << list.output.constData();
            continue;
        }
        EXPECT_EQ(setup.exitCode, 0) << setup.output.constData();
        EXPECT_TRUE(setup.output.contains("ok")) << setup.output.constData();
        ASSERT_EQ(list.exitCode, 0) << list.output.constData() << codexConfig().constData();
        // Output before the first '[' is skipped before parsing the list.
        const qsizetype start = list.output.indexOf('[');
        bool listed = false;
        // The mimora entry must be enabled and run the installed path; listed catches the entry
        // being absent.
        for (const QJsonValue& s : QJsonDocument::fromJson(list.output.mid(start)).array()) {
            if (s[QStringLiteral("name")].toString() != QLatin1String("mimora"))
                continue;
            listed = true;
            EXPECT_EQ(s[QStringLiteral("enabled")], QJsonValue(true)) << list.output.constData();
            EXPECT_EQ(s[QStringLiteral("transport")][QStringLiteral("command")].toString(), installed)
                << list.output.constData();
        }
        EXPECT_TRUE(listed) << list.output.constData();
    }
}

// Claude Code in a script (claude -p) refuses an MCP tool the user has not allowed: the
// read tools run only where setup was asked to allow them, and removal takes that
// permission out again with the server.
TEST_F(InstalledHelper, ClaudeCodeRunsSearchOnlyWhereSetupAllowedIt) {
    REQUIRE_AGENTS();
    // Setup runs get XDG_DATA_HOME so their record lands in dataFolder, the file deleted before
    // each row.
    const QStringList dataEnv{QStringLiteral("XDG_DATA_HOME=") + dataHome};
    const QStringList plain{QStringLiteral("setup"), QStringLiteral("claude-code")};
    const QStringList allow = plain + QStringList{QStringLiteral("--allow-read-tools")};
    const QStringList remove{QStringLiteral("setup"), QStringLiteral("remove")};
    struct Case {
        const char* what;
        QList<QStringList> setups;
        bool runs;
    };
    // The third row shows that remove takes the permission out and connecting again without the
    // flag does not bring it back.
    const Case cases[] = {
        {"connected only", {plain}, false},
        {"read tools allowed", {allow}, true},
        {"allowed, removed, connected again", {allow, remove, plain}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from a home Claude Code has never run in.
        QFile::remove(h.home.path() + QStringLiteral("/.claude.json"));
        QDir(h.home.path() + QStringLiteral("/.claude")).removeRecursively();
        // Removing the setup record too keeps an earlier row's choices from carrying into the
        // next.
        QFile::remove(dataFolder + QStringLiteral("/agent-setup.json"));
        for (const QStringList& setup : c.setups) {
            const HelperRun run = runHelper(h.home.path(), setup, dataEnv, installed);
            // An ASSERT inside the loop ends the whole test at the first failing setup step.
            ASSERT_EQ(run.exitCode, 0) << run.output.constData();
        }

        const HelperRun run = runHelper(h.home.path(),
                                        {kAgents + QStringLiteral("/claude_turn.mjs"), claude(),
                                         h.home.path(), QStringLiteral("tokenizer")},
                                        {}, node());
        const QJsonObject out = jsonOf(run);
        ASSERT_FALSE(out.isEmpty()) << run.output.constData();
        // toInt(-1) so a missing exitCode is not read as a clean exit.
        EXPECT_EQ(out[QStringLiteral("exitCode")].toInt(-1), 0) << run.output.constData();
        // The server was connected and its tool offered: a refusal is the permission's.
        EXPECT_TRUE(
            out[QStringLiteral("tools")].toArray().contains(QStringLiteral("mcp__mimora__search")))
            << run.output.constData();
        const QJsonObject result = out[QStringLiteral("toolResult")].toObject();
        ASSERT_FALSE(result.isEmpty()) << run.output.constData();
        const QString content = result[QStringLiteral("content")].toString();
        // isError and the marked hit flip together with c.runs; a refused call must also mention
        // permission.
        EXPECT_EQ(result[QStringLiteral("isError")].toBool(), !c.runs) << run.output.constData();
        EXPECT_EQ(content.contains(QStringLiteral("⟦tokenizer⟧")), c.runs)
            << run.output.constData();
        if (!c.runs) {
            EXPECT_TRUE(content.contains(QLatin1String("permission"), Qt::CaseInsensitive))
                << content.toStdString();
        }
        // The script's otherRequests list must be empty.
        EXPECT_EQ(out[QStringLiteral("otherRequests")].toArray(), QJsonArray())
            << run.output.constData();
    }
    EXPECT_FALSE(QFileInfo::exists(h.profile.dataFolder + QStringLiteral("/memory.db")));
}

// Gemini CLI finds the server setup wrote and connects to it (it lists servers only in a
// folder the user trusts, as a person does on first use); after setup remove it has none
// and the file setup made is gone.
TEST_F(InstalledHelper, GeminiConnectsToTheServerSetupWrote) {
    REQUIRE_AGENTS();
    // The project folder is marked trusted before setup, since servers are listed only in a
    // trusted folder.
    const QString project = h.home.path() + QStringLiteral("/project");
    QDir().mkpath(project);
    h.home.write(QStringLiteral(".gemini/trustedFolders.json"),
                 QJsonDocument(QJsonObject{{project, QStringLiteral("TRUST_FOLDER")}}).toJson());
    const QStringList dataEnv{QStringLiteral("XDG_DATA_HOME=") + dataHome};
    const HelperRun setup = runHelper(h.home.path(), {QStringLiteral("setup"), QStringLiteral("gemini")}, dataEnv, installed);
    ASSERT_EQ(setup.exitCode, 0) << setup.output.constData();

    // Gemini gets the user's home and nothing of the test's data folders, and runs in
    // the trusted folder.
    const auto listServers = [&] {
        // Started through /usr/bin/env --chdir so the client runs inside the trusted project
        // folder, with no extra environment.
        return runHelper(h.home.path(),
                         {QStringLiteral("--chdir=") + project, gemini(), QStringLiteral("mcp"), QStringLiteral("list")},
                         {}, QStringLiteral("/usr/bin/env"));
    };
    const HelperRun listed = listServers();
    // Exactly one line may mention mimora:, and it must show the installed path followed by " mcp"
    // and end with "- Connected".
    const QStringList lines = QString::fromUtf8(listed.output).split(QLatin1Char('\n')).filter(QStringLiteral("mimora:"));
    ASSERT_EQ(lines.size(), 1) << listed.output.constData();
    EXPECT_TRUE(lines.first().contains(installed + QStringLiteral(" mcp"))) << listed.output.constData();
    EXPECT_TRUE(lines.first().trimmed().endsWith(QLatin1String("- Connected"))) << listed.output.constData();

    // Removal must succeed, delete the settings file setup made, and leave the client listing no
    // mimora server.
    const HelperRun removed = runHelper(h.home.path(), {QStringLiteral("setup"), QStringLiteral("remove")}, dataEnv, installed);
    EXPECT_EQ(removed.exitCode, 0) << removed.output.constData();
    EXPECT_FALSE(QFileInfo::exists(h.home.path() + QStringLiteral("/.gemini/settings.json")));
    const HelperRun after = listServers();
    EXPECT_EQ(after.exitCode, 0) << after.output.constData();
    EXPECT_FALSE(after.output.contains("mimora")) << after.output.constData();
}

} // namespace
