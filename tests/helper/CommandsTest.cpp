/*
 * Runs the helper's command line in a temporary home seeded with SampleHistory and one backup. It
 * checks that each printed answer decodes with the application's own readers, such as
 * decodePinList, decodeSessionOverrides, decodeBackupList and fastPathText. Every run and ui call
 * spawns a fresh helper process, so changes must persist in the store between calls. Some tests
 * also start a DaemonProcess and compare its socket replies with the command line's answers.
 * Others edit the database directly to damage pin tags or drop an index trigger; a standalone test
 * covers validUtf8.
 */
#include "HelperHome.h"
#include "HelperProcess.h"
#include "backend/BackendRunner.h"
#include "backend/BackupRecords.h"
#include "backend/HelperSocketClient.h"
#include "backend/PinEntry.h"
#include "backend/SessionOverride.h"
#include "capture/StatusFiles.h"
#include "commands/CommandLine.h"
#include "common/IsoTime.h"
#include "common/Paths.h"
#include "common/ValidUtf8.h"
#include "store/Backups.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mimora;
using namespace mimora::test;

namespace {

// Copies each field of a helper PinRecord into the application's PinEntry, so sample pins can be
// compared with what decodePinList returns.
PinEntry asAppRecord(const helper::PinRecord& p) {
    PinEntry e;
    e.pin_id = p.pinId;
    e.session_id = p.sessionId;
    e.source = p.source;
    e.title = p.title;
    e.summary = p.summary;
    e.tags = p.tags;
    e.created_at = p.createdAt;
    e.scope = p.scope;
    e.anchor_start_capture_id = p.anchorStartCaptureId;
    e.anchor_end_capture_id = p.anchorEndCaptureId;
    e.anchor_start_ts = p.anchorStartTs;
    e.anchor_end_ts = p.anchorEndTs;
    e.anchor_capture_count = p.anchorCaptureCount;
    return e;
}

// The application re-encodes a list it got over the socket, so the two texts may order an
// object's keys differently; what counts is the same JSON, or the same line of text.
bool sameAnswer(const QByteArray& fromSocket, const QByteArray& printed) {
    // Printed answers always end in one newline; without it there is no match.
    if (!printed.endsWith('\n'))
        return false;
    const QByteArray line = printed.chopped(1);
    // List answers compare as parsed JSON. The isNull check stops two unparseable texts from
    // matching as two equal null documents.
    if (line.startsWith('['))
        return QJsonDocument::fromJson(fromSocket) == QJsonDocument::fromJson(line) &&
               !QJsonDocument::fromJson(line).isNull();
    // Scalar answers must match byte for byte once the newline is dropped.
    return fromSocket == line;
}

class HelperCommands : public ::testing::Test {
protected:
    // Writes the sample history, then takes one backup so the backups query has exactly one entry
    // to decode.
    void SetUp() override {
        helper::Store store = h.openStore();
        history.writeTo(store);
        QString error;
        // Stop flag that is never set, so the backup runs to completion.
        const std::atomic<bool> noStop{false};
        ASSERT_TRUE(helper::takeBackup(helper::databasePathOf(h.profile),
                                       helper::backupsFolderOf(h.profile), helper::nowMillis(),
                                       noStop, &error))
            << error.toStdString();
    }

    HelperRun run(const QStringList& args) const { return runHelper(h.home.path(), args); }
    // Runs `ui <query>` and returns its raw output, trailing newline included. A nonzero exit is
    // recorded as a failure, but the output is still returned.
    QByteArray ui(const char* query) const {
        const HelperRun r = run({QStringLiteral("ui"), QString::fromLatin1(query)});
        EXPECT_EQ(r.exitCode, 0) << query << ": " << r.output.toStdString();
        return r.output;
    }

    HelperHome h;
    // History is built relative to the current time, so ages such as c1's 35 days hold whenever
    // the test runs.
    SampleHistory history = SampleHistory::make(helper::nowSeconds());
};

} // namespace

// What the command line prints is exactly what the application's own readers accept.
TEST_F(HelperCommands, UiAnswersDecodeWithTheApplicationsReaders) {
    // The total counts all four sample sessions, while session-count leaves out c1 as noted on the
    // next line.
    EXPECT_EQ(ui("session-count-total"), "4\n");
    EXPECT_EQ(ui("session-count"), "3\n"); // c1 was last active 35 days ago
    EXPECT_EQ(ui("obsidian-title-upgrade-count"), "2\n");
    EXPECT_EQ(ui("apps-with-history"), "[\"Claude\",\"ChatGPT\",\"Codex\"]\n");
    EXPECT_EQ(parseAppsWithHistory(QString::fromUtf8(ui("apps-with-history"))),
              (QSet<QString>{"Claude", "ChatGPT", "Codex"}));
    EXPECT_EQ(ui("obsidian-export-mode"), "all\n");
    EXPECT_EQ(ui("obsidian-transcript-mode"), "readable\n");
    EXPECT_EQ(ui("last-indexed"), "\n"); // never indexed: the popover shows its dash

    // The trailing newline is trimmed before decoding the pin list.
    const auto pins = decodePinList(ui("pins").trimmed());
    ASSERT_TRUE(pins.has_value());
    EXPECT_EQ(*pins,
              (std::vector<PinEntry>{asAppRecord(history.pins[0]), asAppRecord(history.pins[1])}));

    // The application reads these two untrimmed.
    const QMap<QString, SessionOverride> overrides =
        decodeSessionOverrides(ui("session-overrides"));
    // c1 has a custom title and is shown; x1 has no title or first date and is hidden.
    const QMap<QString, SessionOverride> expected = {
        {QStringLiteral("c1"),
         {QStringLiteral("c1"), QStringLiteral("Borrowing, explained"), false,
          QStringLiteral("2026-11-03T10:00:00Z"), QStringLiteral("2026-11-03T10:00:00Z")}},
        {QStringLiteral("x1"),
         {QStringLiteral("x1"), std::nullopt, true, std::nullopt,
          QStringLiteral("2026-11-04T08:00:00Z")}},
    };
    EXPECT_EQ(overrides, expected);

    // The backups answer is decoded untrimmed, as the application reads it.
    const auto backups = decodeBackupList(ui("backups"));
    ASSERT_TRUE(backups.has_value());
    ASSERT_EQ(backups->size(), 1u);
    EXPECT_TRUE((*backups)[0].valid);
    EXPECT_EQ((*backups)[0].session_count, 4);
    // SetUp's single backup holds all four sample sessions, and its file name starts with
    // "memory-".
    EXPECT_TRUE((*backups)[0].filename.startsWith(QLatin1String("memory-")));
}

// Each change shows in the next query; refused input changes nothing.
TEST_F(HelperCommands, ChangesShowInTheQueries) {
    // Each step runs a command and expects an exit code. If query is set, that query's answer is
    // checked afterwards, so a refused step must leave the value the previous step set.
    struct Step {
        QStringList args;
        int exitCode;
        const char* query;
        QByteArray answer;
    };
    // Exit 1 means a refused action, such as unpinning a pin already gone. Exit 2 means a usage
    // error: a wrongly cased mode, a missing argument, both --hide and --show, or neither. Hiding
    // c2 drops the title-upgrade count from 2 to 1, and showing it restores 2.
    const std::vector<Step> steps = {
        {{"unpin", "--pin-id", "p1"}, 0, nullptr, {}},
        {{"unpin", "--pin-id", "p1"}, 1, nullptr, {}},
        {{"set-export-mode", "pinned_only"}, 0, "obsidian-export-mode", "pinned_only\n"},
        {{"set-export-mode", "Pinned_Only"}, 2, "obsidian-export-mode", "pinned_only\n"},
        {{"set-export-mode", "all"}, 0, "obsidian-export-mode", "all\n"},
        {{"set-transcript-mode", "full"}, 0, "obsidian-transcript-mode", "full\n"},
        {{"set-transcript-mode"}, 2, "obsidian-transcript-mode", "full\n"},
        {{"set-override", "c2", "--hide"}, 0, "obsidian-title-upgrade-count", "1\n"},
        {{"set-override", "--show", "c2"}, 0, "obsidian-title-upgrade-count", "2\n"},
        {{"set-override", "c2", "--hide", "--show"}, 2, "obsidian-title-upgrade-count", "2\n"},
        {{"set-override", "c2"}, 2, nullptr, {}},
    };
    for (const Step& s : steps) {
        const HelperRun r = run(s.args);
        EXPECT_EQ(r.exitCode, s.exitCode)
            << s.args.join(' ').toStdString() << ": " << r.output.toStdString();
        if (s.exitCode != 0) {
            // Every failing command reports through a line starting with "error: ".
            EXPECT_TRUE(r.output.startsWith("error: ")) << r.output.toStdString();
        }
        if (s.query) {
            EXPECT_EQ(ui(s.query), s.answer) << s.args.join(' ').toStdString();
        }
    }
    // Only p2 remains, because the first step removed p1.
    const auto pins = decodePinList(ui("pins").trimmed());
    ASSERT_TRUE(pins.has_value());
    ASSERT_EQ(pins->size(), 1u);
    EXPECT_EQ((*pins)[0].pin_id, QStringLiteral("p2"));

    // Hiding and showing again keeps the custom title chosen before.
    run({"set-override", "c1", "--hide"});
    auto overrides = decodeSessionOverrides(ui("session-overrides"));
    EXPECT_TRUE(overrides.value("c1").hiddenFromObsidian);
    EXPECT_EQ(overrides.value("c1").customTitle, QStringLiteral("Borrowing, explained"));
    run({"set-override", "c1", "--show"});
    overrides = decodeSessionOverrides(ui("session-overrides"));
    EXPECT_FALSE(overrides.value("c1").hiddenFromObsidian);
    EXPECT_EQ(overrides.value("c1").customTitle, QStringLiteral("Borrowing, explained"));
}

// A pin whose stored tags are not an array (empty, damaged, another JSON type, or an
// array spread over lines) must not break the list for every pin, on either path.
TEST_F(HelperCommands, DamagedPinTagsBecomeAnEmptyListAndTheRestStands) {
    // Each case stores raw tags text for p1 along with the tags the reader must see. Damaged or
    // non-array text yields an empty list, while a valid array split over lines yields its
    // element.
    const struct {
        const char* stored;
        QStringList tags;
    } cases[] = {{"", {}}, {"[\"a\",", {}}, {"{\"a\":1}", {}}, {"[\n\"x\"\n]", {"x"}}};
    // The daemon runs throughout, so the same damaged row is read both by the command line and
    // over the socket.
    DaemonProcess daemon(h.home.path());
    ASSERT_TRUE(daemon.waitUntilServing(h.profile.helperSocket));
    const HelperSocketClient client(h.profile.helperSocket, h.profile.helperSocketMaxBytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        {
            helper::Store store = h.openStore();
            // The row is changed directly in the database, bypassing the helper's own write path.
            store.db().query("UPDATE pins SET tags = ?1 WHERE pin_id = 'p1'").bind(1, QString::fromUtf8(c.stored)).run();
        }
        const auto pins = decodePinList(ui("pins").trimmed());
        ASSERT_TRUE(pins.has_value());
        ASSERT_EQ(pins->size(), 2u);
        // No pin order is assumed; p1 is found in either position.
        const PinEntry& p1 = (*pins)[0].pin_id == "p1" ? (*pins)[0] : (*pins)[1];
        EXPECT_EQ(p1.tags, c.tags);

        const auto fd = client.connect();
        ASSERT_TRUE(std::holds_alternative<int>(fd));
        // A falsy result from sendRequest means the request went out, which is also how viaSocket
        // below reads it.
        ASSERT_FALSE(client.sendRequest(std::get<int>(fd), "pins-list"));
        const auto reply = client.readResponse(std::get<int>(fd));
        ::close(std::get<int>(fd));
        ASSERT_TRUE(std::holds_alternative<QJsonObject>(reply));
        // The socket reply must still list both pins despite the damaged tags.
        EXPECT_EQ(std::get<QJsonObject>(reply).value("pins").toArray().size(), 2);
    }
}

// The routine job (what the application runs every minute) does not rebuild: a message
// written behind the triggers' back stays unindexed until the explicit repair.
TEST_F(HelperCommands, IndexJobIsIncrementalAndRebuildIsARepair) {
    {
        helper::Store store = h.openStore();
        store.addMessage({QStringLiteral("c1"), 1, QStringLiteral("user"), QStringLiteral("ownership rules"), helper::nowSeconds()});
    }
    // --force runs the routine incremental job now.
    HelperRun r = run({"index", "--force"});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Only the message added just above is new.
    EXPECT_EQ(r.output, "indexed 1 new messages\n");
    // Nothing is new on the second run, so the job does not reindex what it already covered.
    EXPECT_EQ(run({"index", "--force"}).output, "indexed 0 new messages\n");
    {
        helper::Store store = h.openStore();
        store.addMessage({QStringLiteral("c2"), 1, QStringLiteral("user"), QStringLiteral("kayak ownership"), helper::nowSeconds()});
        // With the insert trigger dropped, g1's message reaches the messages table with no
        // full-text row.
        store.db().exec("DROP TRIGGER messages_fts_insert");
        store.addMessage({QStringLiteral("g1"), 1, QStringLiteral("user"), QStringLiteral("zeppelin tariffs"), helper::nowSeconds()});
        store.db().exec("CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages BEGIN"
                        " INSERT INTO message_fts (rowid, text) VALUES (new.id, new.text); END");
    }
    // Both new messages are counted, yet the checks below show g1 is still unsearchable: the
    // routine job does not fill in rows the trigger missed.
    EXPECT_EQ(run({"index", "--force"}).output, "indexed 2 new messages\n");
    {
        helper::Store store = h.openStore();
        // "ownership" matches c1 and c2, while g1's "zeppelin" is not found.
        EXPECT_EQ(store.searchSessions(QStringLiteral("ownership")).size(), 2);
        EXPECT_TRUE(store.searchSessions(QStringLiteral("zeppelin")).isEmpty());
    }
    // Only --rebuild repairs the index, reindexing all three messages.
    r = run({"index", "--rebuild"});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(r.output, "rebuilt the index of 3 messages\n");
    helper::Store store = h.openStore();
    EXPECT_EQ(store.searchSessions(QStringLiteral("zeppelin")), QStringList{"g1"});
    EXPECT_EQ(store.searchSessions(QStringLiteral("ownership")).size(), 2);
}

TEST_F(HelperCommands, IndexRecordsItsTimeAndEmbedWithoutLocalAiIsANoOp) {
    // Both the forced and the plain index job must succeed.
    for (const QStringList& args : {QStringList{"index", "--force"}, QStringList{"index"}}) {
        const HelperRun r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    }
    const QString label = QString::fromUtf8(ui("last-indexed")).trimmed();
    // The recorded time is shown to the minute as YYYY-MM-DD HH:MM.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"))
                    .match(label)
                    .hasMatch())
        << label.toStdString();
    // --quick is not an index option, so it is a usage error with exit 2.
    EXPECT_EQ(run({"index", "--quick"}).exitCode, 2);

    // An empty memory has nothing to embed, whether or not Local AI is set up.
    const HelperRun embed = run({"embed"});
    EXPECT_EQ(embed.exitCode, 0);
    // The empty memory here has nothing to embed, so the command succeeds with a message rather
    // than failing.
    EXPECT_TRUE(embed.output.startsWith("Nothing to embed")) << embed.output.toStdString();
}

TEST_F(HelperCommands, UnknownCommandsFailWithTheirName) {
    // The error repeats every argument joined by spaces. "ui pins extra" fails because ui takes
    // exactly one query, and names are matched case-sensitively.
    const std::vector<QStringList> cases = {
        {"bogus"},
        {"ui", "bogus"},
        {"ui", "pins", "extra"},
        {"Import", "chatgpt", "/tmp/export.zip"}, // names are case-sensitive
        {"PINS"},
    };
    for (const QStringList& args : cases) {
        const HelperRun r = run(args);
        EXPECT_NE(r.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_EQ(r.output, "error: unknown command " + args.join(' ').toUtf8() + "\n");
    }
    // Running with no arguments at all is also an error.
    EXPECT_NE(run({}).exitCode, 0);
}

// The help names every target `setup` takes, and each one it names is taken: a
// registration the help leaves out cannot be found by anyone reading it.
TEST_F(HelperCommands, HelpListsEverySetupTargetThereIs) {
    const HelperRun help = run({"help"});
    EXPECT_EQ(help.exitCode, 0);
    // --help and -h print exactly the help output.
    for (const char* word : {"--help", "-h"})
        EXPECT_EQ(run({word}).output, help.output) << word;
    QStringList named;
    // Lines starting with "  setup " name a target; mid(8) skips those eight characters, and the
    // first word that follows is the target.
    for (const QByteArray& line : help.output.split('\n'))
        if (line.startsWith("  setup "))
            named << QString::fromUtf8(line.mid(8).split(' ').value(0));
    EXPECT_EQ(named, (QStringList{"codex", "claude-code", "gemini", "remove"}));
    for (const QString& target : named) {
        const HelperRun r = run({"setup", target});
        // A named target may fail for other reasons in this home, but never as a usage error.
        EXPECT_NE(r.exitCode, helper::kExitUsage) << target.toStdString() << ": " << r.output.toStdString();
    }
    const HelperRun wrong = run({"setup", "bogus"});
    EXPECT_EQ(wrong.exitCode, helper::kExitUsage);
    EXPECT_EQ(wrong.output,
              "error: usage: setup codex | setup claude-code [--allow-read-tools] | setup gemini | setup remove\n");
    // --allow-read-tools belongs only to claude-code, so it is a usage error with codex.
    EXPECT_EQ(run({"setup", "codex", "--allow-read-tools"}).exitCode, helper::kExitUsage);
}

// The socket and the command line answer every fast-path query alike: what the
// application makes of the socket reply is the command line's output.
TEST_F(HelperCommands, SocketAndCommandLineAgree) {
    helper::Store store = h.openStore();
    // Non-default settings, an index time 600 seconds ago and full transcripts, make the
    // comparisons below meaningful.
    store.setSetting(helper::kLastIndexedKey, QString::number(helper::nowSeconds() - 600));
    store.setSetting(helper::kTranscriptModeKey, QStringLiteral("full"));

    DaemonProcess daemon(h.home.path());
    ASSERT_TRUE(daemon.waitUntilServing(h.profile.helperSocket));
    const HelperSocketClient client(h.profile.helperSocket, h.profile.helperSocketMaxBytes);
    // Returns nullopt when connecting, sending or reading an object fails; the descriptor is
    // closed once the connection is made.
    const auto viaSocket = [&client](const FastPathEntry& entry) -> std::optional<QString> {
        const auto fd = client.connect();
        if (!std::holds_alternative<int>(fd))
            return std::nullopt;
        const int descriptor = std::get<int>(fd);
        std::optional<QString> text;
        if (!client.sendRequest(descriptor, entry.command)) {
            const auto result = client.readResponse(descriptor);
            if (std::holds_alternative<QJsonObject>(result))
                text = fastPathText(entry, std::get<QJsonObject>(result));
        }
        ::close(descriptor);
        return text;
    };

    for (const char* query :
         {"session-count", "session-count-total", "last-indexed", "apps-with-history", "pins",
          "session-overrides", "obsidian-export-mode", "obsidian-transcript-mode",
          "obsidian-title-upgrade-count"}) {
        // Every listed query must have a fast-path entry, or the socket cannot be asked for it.
        const FastPathEntry* entry = findFastPathEntry(QString::fromLatin1(query));
        ASSERT_NE(entry, nullptr) << query;
        const auto socketText = viaSocket(*entry);
        ASSERT_TRUE(socketText.has_value()) << query;
        EXPECT_TRUE(sameAnswer(socketText->toUtf8(), ui(query)))
            << query << ": " << socketText->toStdString();
    }

    // A change made through the command line is seen by the running daemon at once.
    run({"unpin", "--pin-id", "p2"});
    // The unpin from a separate process shows in the daemon's very next reply, with no restart.
    const auto pins = viaSocket(*findFastPathEntry(QStringLiteral("pins")));
    ASSERT_TRUE(pins.has_value());
    EXPECT_TRUE(sameAnswer(pins->toUtf8(), ui("pins")));
    EXPECT_FALSE(pins->contains(QLatin1String("p2")));
    // A SIGTERM stop must end the daemon with exit code 0.
    EXPECT_EQ(daemon.stop(SIGTERM), 0);
}

// What the helper prints is UTF-8 whatever the names it reports were: invalid sequences
// become U+FFFD and valid text (with characters beyond the first plane) is left as it is.
TEST(HelperOutput, IsAlwaysValidUtf8) {
    struct Case {
        QByteArray in;
        QByteArray out;
    };
    // The invalid byte 0xff becomes EF BF BD, the UTF-8 form of U+FFFD, while the two-byte and
    // four-byte sequences pass through unchanged.
    const Case cases[] = {
        {"plain\n", "plain\n"},
        {"caf\xc3\xa9 \xf0\x9f\x98\x8a\n", "caf\xc3\xa9 \xf0\x9f\x98\x8a\n"},
        {"entry \xff.json: skipped\n", "entry \xef\xbf\xbd.json: skipped\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(helper::validUtf8(c.in), c.out) << c.in.toStdString();
}
