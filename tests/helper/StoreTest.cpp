#include "store/Store.h"

#include "HelperHome.h"
#include "common/Paths.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::helper;
using mimora::test::HelperHome;
using mimora::test::kDay;
using mimora::test::SampleHistory;

namespace {

constexpr qint64 kNow = 1'796'000'000; // a fixed "now" in late 2026

} // namespace

// Everything written comes back field for field after the store is closed and opened
// again, optional fields absent stay absent.
TEST(HelperStore, RecordsSurviveReopening) {
    HelperHome h;
    const SampleHistory history = SampleHistory::make(kNow);
    {
        Store store = h.openStore();
        history.writeTo(store);
        store.addMessage({QStringLiteral("c1"), 1, QStringLiteral("user"), QStringLiteral("hello"),
                          kNow - 30 * kDay});
        store.addMessage({QStringLiteral("c1"), 2, QStringLiteral("assistant"),
                          QStringLiteral("hi"), std::nullopt});
        store.setSetting(kExportModeKey, QStringLiteral("pinned_only"));
        store.setHiddenFromObsidian(QStringLiteral("c1"), true,
                                    QStringLiteral("2026-12-01T00:00:00Z"));
    }
    Store store = h.openStore();

    SessionRecord c1 = history.sessions[0];
    c1.messageCount = 2;
    c1.updatedAt =
        kNow - 30 * kDay; // moved forward by the newer message, not back by the undated one
    EXPECT_EQ(store.session(QStringLiteral("c1")), c1);
    EXPECT_EQ(store.session(QStringLiteral("g1")), history.sessions[2]);
    EXPECT_FALSE(store.session(QStringLiteral("missing")).has_value());

    EXPECT_EQ(store.pins(), history.pins);
    EXPECT_EQ(store.setting(kExportModeKey), QStringLiteral("pinned_only"));
    EXPECT_FALSE(store.setting(kTranscriptModeKey).has_value());

    // Hiding kept the custom title and the regeneration time chosen before.
    OverrideRecord c1Override = history.overrides[0];
    c1Override.hiddenFromObsidian = true;
    c1Override.updatedAt = QStringLiteral("2026-12-01T00:00:00Z");
    EXPECT_EQ(store.overrides(), (std::vector<OverrideRecord>{c1Override, history.overrides[1]}));

    EXPECT_TRUE(store.removePin(QStringLiteral("p1")));
    EXPECT_FALSE(store.removePin(QStringLiteral("p1")));
    ASSERT_EQ(store.pins().size(), 1u);
    EXPECT_EQ(store.pins()[0].pinId, QStringLiteral("p2"));
}

TEST(HelperStore, CountsSessionsAndSourcesOverTime) {
    HelperHome h;
    Store store = h.openStore();
    SampleHistory::make(kNow).writeTo(store);

    EXPECT_EQ(store.sessionCount(), 4);
    // The window's edge is inclusive: x1's last activity is exactly 29 days back.
    EXPECT_EQ(store.sessionCountUpdatedSince(kNow - 29 * kDay), 3);
    EXPECT_EQ(store.sessionCountUpdatedSince(kNow - 29 * kDay + 1), 2);
    EXPECT_EQ(store.sourcesWithHistory(), (QStringList{"chatgpt", "claude", "codex"}));
}

// Which sessions "improve old titles" would work on.
TEST(HelperStore, TitleUpgradeCountsPlaceholderTitlesNobodyRetitled) {
    struct Case {
        const char* title;
        std::optional<OverrideRecord> override_;
        qint64 counted;
    };
    const auto withOverride = [](std::optional<QString> custom, bool hidden,
                                 std::optional<QString> regenerated) {
        return OverrideRecord{QStringLiteral("s"), custom, hidden, regenerated, std::nullopt};
    };
    const std::vector<Case> cases = {
        {"", std::nullopt, 1},
        {"  New Chat ", std::nullopt, 1},
        {"Untitled", std::nullopt, 1},
        {"new conversation", std::nullopt, 1},
        {"Tax forms", std::nullopt, 0},
        {"", withOverride(QStringLiteral("Chosen title"), false, std::nullopt), 0},
        {"", withOverride(QString(), false, std::nullopt), 1},   // empty custom title
        {"", withOverride(std::nullopt, true, std::nullopt), 0}, // not in the vault
        {"", withOverride(std::nullopt, false, QStringLiteral("2026-11-01")),
         0}, // already regenerated
    };
    for (const Case& c : cases) {
        HelperHome h;
        Store store = h.openStore();
        store.putSession({QStringLiteral("s"), QStringLiteral("claude"), QString::fromUtf8(c.title),
                          kNow, kNow, 0});
        if (c.override_)
            store.putOverride(*c.override_);
        EXPECT_EQ(store.titleUpgradeCount(), c.counted) << "title '" << c.title << "'";
    }
}

// The index follows inserts and deletes on its own; a forced rebuild restores it after it
// has been damaged.
TEST(HelperStore, FullTextIndexFindsMessagesAndRebuilds) {
    HelperHome h;
    Store store = h.openStore();
    SampleHistory::make(kNow).writeTo(store);
    store.addMessage({QStringLiteral("c1"), 1, QStringLiteral("user"),
                      QStringLiteral("Explain lifetimes in Rust"), kNow});
    store.addMessage({QStringLiteral("g1"), 1, QStringLiteral("user"),
                      QStringLiteral("Which tax forms do I need"), kNow});
    store.addMessage({QStringLiteral("g1"), 2, QStringLiteral("assistant"),
                      QStringLiteral("Lifetimes of forms vary"), kNow});

    EXPECT_EQ(store.searchSessions(QStringLiteral("tax")), QStringList{"g1"});
    EXPECT_EQ(store.searchSessions(QStringLiteral("lifetimes")).size(), 2);

    store.db().exec("DELETE FROM messages WHERE session_id = 'g1'");
    EXPECT_EQ(store.searchSessions(QStringLiteral("lifetimes")), QStringList{"c1"});

    store.db().exec("INSERT INTO message_fts (message_fts) VALUES ('delete-all')");
    EXPECT_TRUE(store.searchSessions(QStringLiteral("lifetimes")).isEmpty());
    EXPECT_EQ(store.rebuildIndex(), 1);
    EXPECT_EQ(store.searchSessions(QStringLiteral("lifetimes")), QStringList{"c1"});
}

// A new memory file gets large pages; a file made with SQLite's default size keeps it
// (WAL mode fixes the size) and works as before.
TEST(HelperStore, NewFilesTakeLargePagesAndOldFilesKeepTheirs) {
    HelperHome h;
    const QString path = databasePathOf(h.profile);
    const auto pageSize = [](Database& db) {
        Query q = db.prepare(QStringLiteral("PRAGMA page_size"));
        return q.next() ? q.integer(0) : -1;
    };
    {
        Store store = h.openStore();
        EXPECT_EQ(pageSize(store.db()), 16384);
    }
    QFile::remove(path);
    {
        Database db(path);
        db.exec("PRAGMA journal_mode = WAL");
        migrate(db, 1);
        ASSERT_EQ(pageSize(db), 4096);
    }
    Store store(path);
    EXPECT_EQ(pageSize(store.db()), 4096);
    store.putSession({QStringLiteral("c1"), QStringLiteral("claude"), QStringLiteral("T"), 1, 2, 0});
    store.addMessage({QStringLiteral("c1"), 0, QStringLiteral("user"), QStringLiteral("old pages"), 3});
    EXPECT_EQ(store.searchSessions(QStringLiteral("pages")), QStringList{QStringLiteral("c1")});
}

// A database made by the first release opens with its data intact: counts are filled in
// from the stored messages and the newer tables work.
TEST(HelperStore, MigratesFirstReleaseDatabase) {
    HelperHome h;
    const QString path = databasePathOf(h.profile);
    h.openStore(); // makes the folder
    QFile::remove(path);
    {
        Database db(path);
        configureConnection(db);
        migrate(db, 1);
        ASSERT_EQ(schemaVersion(db), 1);
        db.exec("INSERT INTO sessions (id, source_app, title, started_at, updated_at) VALUES"
                " ('old1', 'claude', 'First', 100, 200), ('old2', 'gemini', '', 300, 400);"
                "INSERT INTO messages (session_id, seq, role, text) VALUES"
                " ('old1', 1, 'user', 'alpha'), ('old1', 2, 'assistant', 'beta'), ('old2', 1, "
                "'user', 'gamma');"
                "INSERT INTO pins (pin_id, session_id, source, title, summary, created_at)"
                " VALUES ('p', 'old1', 'claude', 'T', 'S', '2025-01-01');"
                "INSERT INTO settings (key, value) VALUES ('transcript_mode', 'full');");
    }

    Store store(path);
    EXPECT_EQ(schemaVersion(store.db()), kSchemaVersion);
    EXPECT_EQ(store.session(QStringLiteral("old1")),
              (SessionRecord{QStringLiteral("old1"), QStringLiteral("claude"),
                             QStringLiteral("First"), 100, 200, 2}));
    EXPECT_EQ(store.session(QStringLiteral("old2"))->messageCount, 1);
    EXPECT_EQ(store.searchSessions(QStringLiteral("gamma")), QStringList{"old2"});
    ASSERT_EQ(store.pins().size(), 1u);
    EXPECT_TRUE(store.pins()[0].tags.isEmpty());
    EXPECT_EQ(store.setting(kTranscriptModeKey), QStringLiteral("full"));
    store.setHiddenFromObsidian(QStringLiteral("old2"), true, QStringLiteral("now"));
    EXPECT_EQ(store.overrides().size(), 1u);
    EXPECT_EQ(store.titleUpgradeCount(), 0); // old2 is hidden, old1 has a real title
}

// A database written by a newer helper is refused and left exactly as it was.
TEST(HelperStore, RefusesNewerSchemaWithoutTouchingIt) {
    HelperHome h;
    const QString path = databasePathOf(h.profile);
    h.openStore();
    {
        Database db(path);
        db.exec("PRAGMA user_version = 99; CREATE TABLE future (x)");
    }
    EXPECT_THROW(Store{path}, SqliteError);
    Database db(path);
    EXPECT_EQ(schemaVersion(db), 99);
}
