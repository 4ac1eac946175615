/*
 * Tests the TOML scanner, the in-memory edits that add, correct or remove the helper's MCP server
 * table, and the `setup codex` command run as a real process in a temporary home. The pure tests
 * feed byte strings through scanToml, editCodexConfig and removeCodexServer and compare the Result
 * and the exact output bytes. The fixture tests first place an executable file at the profile's
 * helper path, because setup refuses without one. They then run the helper and inspect the config
 * on disk: its bytes, permissions, symlink and modification time.
 */
#include "HelperHome.h"
#include "HelperProcess.h"
#include "recall/CodexConfig.h"
#include "recall/TomlScan.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mimora;
using namespace mimora::test;
using helper::CodexConfigEdit;

namespace {

// Fixed absolute helper path used by the pure tests. Every expected table is built from it through
// mimoraServerTable or tomlString, so expected and actual text share one quoting.
const QString kHelper = QStringLiteral("/home/me/.local/share/Mimora/mimora-helper/mimora-helper");

// Every good text must scan with ok set. The cases cover CRLF endings, hex with underscores,
// date-times, arrays spread over lines with comments, inline tables with dotted keys, multi-line
// strings holding bracketed text that must not be read as a header, repeated array-of-tables
// headers, spaced and quoted header segments, and a leading byte order mark.
TEST(TomlScan, TellsWellFormedDocumentsFromBrokenOnes) {
    const char* good[] = {
        "",
        "# only a comment\n",
        "model = \"o3\"\r\napproval_policy = 'never'\r\n",
        "a = 1\nb = -0.5e3\nc = 0xdead_beef\nd = true\ne = 1979-05-27 07:32:00Z\nf = 07:32:00\ng = inf\n",
        "arr = [\n  1, # one\n  2,\n]\nnested = [[1, 2], [\"a\", 'b']]\n",
        "t = { x = 1, y.z = \"w\" }\n",
        "s = \"\"\"\nmulti [not a table]\nline \\\n  joined \"\" \"\"\"\"\"\n",
        "l = '''\n[still a string]\n'''\n",
        "[mcp_servers.other]\ncommand = \"npx\"\nenv = { \"KEY\" = \"value\" }\n[[profiles]]\nx = 1\n[[profiles]]\nx = 2\n",
        "[ a . \"b.c\" . 'd' ]\n",
        "\xEF\xBB\xBFkey = \"with a byte order mark\"\n",
    };
    for (const char* text : good) {
        const helper::TomlScan scan = helper::scanToml(text);
        // The scanner's error is streamed so a wrongly rejected case shows why it failed.
        EXPECT_TRUE(scan.ok) << text << " -> " << scan.error.toStdString();
    }
    // Every bad text must fail. The cases cover missing values and keys, unterminated strings,
    // headers and arrays, two values on one line, a bare word, an underscore right after the hex
    // prefix, duplicate keys and tables, an unknown escape, a trailing comma in an inline table,
    // and bytes that are not valid UTF-8.
    const char* bad[] = {
        "model = \n",
        "model = \"unterminated\n",
        "[mcp_servers.mimora\n",
        "key = 1 2\n",
        "key = wat\n",
        "c = 0x_ff\n",
        "a = 1\na = 2\n",
        "[t]\n[t]\n",
        "s = \"bad \\q escape\"\n",
        "arr = [1, 2\n",
        "t = { x = 1, }\n",
        "s = \"\"\"never closed\n",
        "= 3\n",
        "bytes = \"\xff\xfe\"\n",
    };
    for (const char* text : bad)
        EXPECT_FALSE(helper::scanToml(text).ok) << text;
}

// Each case pairs an input with the Result editCodexConfig must give and, unless Failed, the exact
// bytes it must produce. The loop then also checks that the output rescans cleanly and that a
// second edit leaves it alone.
TEST(CodexConfigEdit, AddsOrCorrectsOnlyMimorasTable) {
    const QByteArray table = helper::mimoraServerTable(kHelper);
    struct Case {
        QByteArray before;
        CodexConfigEdit::Result result;
        QByteArray after; // for Added/Updated/Unchanged
    };
    // Comments and another server's table must survive byte for byte, with the new table appended
    // after one blank line.
    const QByteArray commented = "# my Codex settings\nmodel = \"o3\" # the big one\n\n[mcp_servers.other]\n"
                                 "command = \"npx\"\n";
    // Line endings follow the input. "model = \"o3\"" without a final newline gains "\n\n" before
    // the table, while a CRLF input gains "\r\n\r\n" and a table built with CRLF endings.
    const Case cases[] = {
        {"", CodexConfigEdit::Result::Added, table},
        {commented, CodexConfigEdit::Result::Added, commented + "\n" + table},
        {"model = \"o3\"", CodexConfigEdit::Result::Added, "model = \"o3\"\n\n" + table},
        {"model = \"o3\"\r\n", CodexConfigEdit::Result::Added,
         "model = \"o3\"\r\n\r\n" + helper::mimoraServerTable(kHelper, "\r\n")},
        {"a = 1\n\n" + table + "\n[other]\nb = 2\n", CodexConfigEdit::Result::Unchanged,
         "a = 1\n\n" + table + "\n[other]\nb = 2\n"},
        // A stale path is corrected in place; the table's other keys and comments stay.
        {"[mcp_servers.mimora] # ours\ncommand = \"/old/helper\" # moved\nenv = { A = \"1\" }\nargs = [ 'mcp' ]\n",
         CodexConfigEdit::Result::Updated,
         "[mcp_servers.mimora] # ours\ncommand = " + helper::tomlString(kHelper) +
             " # moved\nenv = { A = \"1\" }\nargs = [ 'mcp' ]\n"},
        {"[mcp_servers.mimora]\nenv = { A = \"1\" }\n[next]\n", CodexConfigEdit::Result::Updated,
         "[mcp_servers.mimora]\ncommand = " + helper::tomlString(kHelper) +
             "\nargs = [\"mcp\"]\nenv = { A = \"1\" }\n[next]\n"},
        {"x = 1\n[mcp_servers.mimora]", CodexConfigEdit::Result::Updated,
         "x = 1\n[mcp_servers.mimora]\ncommand = " + helper::tomlString(kHelper) + "\nargs = [\"mcp\"]\n"},
        // Files that cannot be parsed, or that define the server in another form, stay as
        // they are.
        {"model = \"o3\nbroken", CodexConfigEdit::Result::Failed, {}},
        {"mcp_servers.mimora.command = \"x\"\n", CodexConfigEdit::Result::Failed, {}},
        {"[mcp_servers]\nmimora = { command = \"x\" }\n", CodexConfigEdit::Result::Failed, {}},
        {"mcp_servers = {}\n", CodexConfigEdit::Result::Failed, {}},
        // Entries Codex would not start are made into ours: an address becomes our command,
        // a disabled entry is enabled, a quoted header takes the canonical spelling.
        {"[mcp_servers.mimora]\nurl = \"http://127.0.0.1:9/mcp\"\nstartup_timeout_sec = 20\n",
         CodexConfigEdit::Result::Updated,
         "[mcp_servers.mimora]\ncommand = " + helper::tomlString(kHelper) +
             "\nargs = [\"mcp\"]\nstartup_timeout_sec = 20\n"},
        {"[mcp_servers.mimora]\ncommand = " + helper::tomlString(kHelper) +
             "\nargs = [\"mcp\"]\nenabled = false # off for now\n",
         CodexConfigEdit::Result::Updated,
         "[mcp_servers.mimora]\ncommand = " + helper::tomlString(kHelper) +
             "\nargs = [\"mcp\"]\nenabled = true # off for now\n"},
        {"[ mcp_servers . \"mimora\" ] # mine\ncommand = " + helper::tomlString(kHelper) +
             "\nargs = [\"mcp\"]\n",
         CodexConfigEdit::Result::Updated,
         "[mcp_servers.mimora] # mine\ncommand = " + helper::tomlString(kHelper) +
             "\nargs = [\"mcp\"]\n"},
        // Files Codex cannot load, which a lenient reading would take: refused as they are.
        {"a.b = 1\n[a]\n", CodexConfigEdit::Result::Failed, {}},
        {"[x]\ny = 1\n[x.y]\n", CodexConfigEdit::Result::Failed, {}},
        {"[mcp_servers.other]\ncommand = \"npx\"\nurl = \"http://127.0.0.1:9/\"\n",
         CodexConfigEdit::Result::Failed, {}},
        {"[mcp_servers.other]\nargs = [\"x\"]\n", CodexConfigEdit::Result::Failed, {}},
        // Our own entry with a value Codex rejects is put right.
        {"[mcp_servers.mimora]\ncommand = \"x\"\nenabled = \"yes\"\n", CodexConfigEdit::Result::Updated,
         "[mcp_servers.mimora]\nargs = [\"mcp\"]\ncommand = " + helper::tomlString(kHelper) + "\nenabled = true\n"},
    };
    for (const Case& c : cases) {
        const CodexConfigEdit edit = helper::editCodexConfig(c.before, kHelper);
        // The edit's error is streamed so an unexpected Result shows the reason the edit gave.
        EXPECT_EQ(edit.result, c.result) << c.before.constData() << edit.error.toStdString();
        if (c.result == CodexConfigEdit::Result::Failed) {
            // The setup tests below detect success by the word "ok" in the output, so a failure
            // message must never contain it.
            EXPECT_FALSE(edit.error.contains(QLatin1String("ok"))) << edit.error.toStdString();
            continue;
        }
        EXPECT_EQ(edit.text, c.after) << c.before.constData();
        // What we write is itself valid, and a second edit changes nothing.
        EXPECT_TRUE(helper::scanToml(edit.text).ok);
        EXPECT_EQ(helper::editCodexConfig(edit.text, kHelper).result, CodexConfigEdit::Result::Unchanged);
    }
    EXPECT_EQ(helper::tomlString(QStringLiteral("/a \"b\"\\c\n")), QByteArray("\"/a \\\"b\\\"\\\\c\\u000a\""));
}

// removeCodexServer drops the helper's server in each form shown: a header table, a differently
// spelled header with its sub-tables, or an inline entry under [mcp_servers]. A config without it
// is Unchanged, and one the scanner refuses is Failed.
TEST(CodexConfigEdit, RemovesOnlyMimorasServer) {
    const QByteArray others = "model = \"o3\"\n\n[mcp_servers.other]\ncommand = \"npx\"\n";
    struct Case {
        QByteArray before;
        CodexConfigEdit::Result result;
        QByteArray after;
        bool dropBlankLine = false; // setup put the blank line before the table
    };
    // The second and third cases differ only in dropBlankLine. With the flag, others + "\n" +
    // table becomes exactly others; without it, the blank line stays and the result is others +
    // "\n".
    const Case cases[] = {
        {others, CodexConfigEdit::Result::Unchanged, others},
        {others + "\n" + helper::mimoraServerTable(kHelper), CodexConfigEdit::Result::Updated, others + "\n"},
        {others + "\n" + helper::mimoraServerTable(kHelper), CodexConfigEdit::Result::Updated, others, true},
        {"model = \"o3\"\r\n\r\n" + helper::mimoraServerTable(kHelper, "\r\n") + "[tui]\r\n",
         CodexConfigEdit::Result::Updated, "model = \"o3\"\r\n[tui]\r\n", true},
        // Its sub-tables go with it, whatever the header's spelling; what follows stays.
        {others + "[mcp_servers.\"mimora\"]\ncommand = \"x\"\n[mcp_servers.mimora.env]\nA = \"1\"\n[tui]\nx = 1\n",
         CodexConfigEdit::Result::Updated, others + "[tui]\nx = 1\n"},
        {"[mcp_servers]\nmimora = { command = \"x\" }\nother = { command = \"npx\" }\n",
         CodexConfigEdit::Result::Updated, "[mcp_servers]\nother = { command = \"npx\" }\n"},
        {"a.b = 1\n[a]\n", CodexConfigEdit::Result::Failed, {}},
    };
    for (const Case& c : cases) {
        const CodexConfigEdit edit = helper::removeCodexServer(c.before, c.dropBlankLine);
        EXPECT_EQ(edit.result, c.result) << c.before.constData() << edit.error.toStdString();
        // Failed edits have no defined text, so only their Result is compared.
        if (c.result != CodexConfigEdit::Result::Failed) {
            EXPECT_EQ(edit.text, c.after) << c.before.constData();
        }
    }
}

// Runs the real helper's `setup codex` inside a HelperHome and reads back the config file it
// writes.
class CodexSetup : public ::testing::Test {
protected:
    // Creates an executable file at the profile's helper path, since setup fails when no installed
    // helper exists; the failure test removes it to check exactly that.
    void SetUp() override {
        QDir().mkpath(QFileInfo(h.profile.helperExecutable).absolutePath());
        QFile exe(h.profile.helperExecutable);
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
        exe.write("#!/bin/sh\n");
        exe.close();
        // Owner read, write and execute make the file runnable as a helper.
        exe.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Each call spawns a fresh helper process with HOME set to the temporary home.
    HelperRun setup() { return runHelper(h.home.path(), {QStringLiteral("setup"), QStringLiteral("codex")}); }

    // An absent or unreadable config reads as empty bytes, so a comparison fails instead of the
    // test stopping.
    QByteArray config() const {
        QFile f(h.profile.codexConfig);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    HelperHome h;
};

TEST_F(CodexSetup, WritesTheEntryOnceAndKeepsTheRestOfTheFile) {
    // Absent: made, with the installed helper's recall server.
    HelperRun first = setup();
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_TRUE(first.output.contains("ok"));
    // With no config present, the file holds exactly one table built from the profile's helper
    // path, with no leading blank line.
    EXPECT_EQ(config(), helper::mimoraServerTable(h.profile.helperExecutable));

    // Present with the user's own settings, permissions and a link to where it lives.
    QFile::remove(h.profile.codexConfig);
    // The config becomes a symlink to a file in another folder, so the test can check that setup
    // writes through the link instead of replacing it.
    const QString real = h.home.write(QStringLiteral("dotfiles/codex.toml"),
                                      "# keep me\nmodel = \"o3\"\n[mcp_servers.other]\ncommand = \"npx\"\n");
    QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    QDir().mkpath(QFileInfo(h.profile.codexConfig).absolutePath());
    ASSERT_TRUE(QFile::link(real, h.profile.codexConfig));
    EXPECT_TRUE(setup().output.contains("ok"));
    // The link itself must still be a link after the rewrite.
    EXPECT_TRUE(QFileInfo(h.profile.codexConfig).isSymLink());
    const QByteArray after = config();
    EXPECT_TRUE(after.startsWith("# keep me\nmodel = \"o3\"\n[mcp_servers.other]\ncommand = \"npx\"\n"));
    EXPECT_TRUE(after.contains("[mcp_servers.mimora]"));
    struct stat st {};
    // stat is used on the real file so its full mode bits can be read.
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    // 0640 is the owner read/write plus group read set earlier; the rewritten file must keep it.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A second run changes nothing, and says so with "ok".
    const QDateTime written = QFileInfo(real).lastModified();
    const HelperRun again = setup();
    EXPECT_TRUE(again.output.contains("ok"));
    EXPECT_EQ(config(), after);
    EXPECT_EQ(QFileInfo(real).lastModified(), written);
}

TEST_F(CodexSetup, FailuresLeaveTheFileAloneAndNeverSayOk) {
    // An unterminated string and an unclosed header make the file unparseable, so setup must fail
    // and leave it byte for byte.
    const QByteArray broken = "model = \"o3\n[mcp_servers.mimora\n";
    h.home.write(QStringLiteral(".codex/config.toml"), broken);
    const HelperRun run = setup();
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(run.output.contains("ok")) << run.output.constData();
    EXPECT_EQ(config(), broken);
    // No temporary file matching *.tmp.*, hidden ones included, may remain beside the config after
    // the failed run.
    EXPECT_TRUE(QDir(QFileInfo(h.profile.codexConfig).absolutePath())
                    .entryList({QStringLiteral("*.tmp.*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());

    // Without an installed helper there is nothing for Codex to start.
    QFile::remove(h.profile.helperExecutable);
    // The config is removed as well, so the last check can see that setup created none.
    QFile::remove(h.profile.codexConfig);
    const HelperRun missing = setup();
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_FALSE(missing.output.contains("ok")) << missing.output.constData();
    EXPECT_FALSE(QFileInfo::exists(h.profile.codexConfig));
}

} // namespace
