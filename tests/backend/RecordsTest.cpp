/*
 * Tests the decoders for the JSON records the backend prints, plus the cache form of per-app
 * capture status. Briefs, pins, backups, restore results and status caches are decoded strictly
 * into optionals: one bad element, a missing required field, or a present field of the wrong type
 * fails the whole result. Session overrides are read leniently instead: bad keys are dropped one
 * by one, and a bad top level gives an empty map. Capture status is also encoded, and decoding the
 * encoded form must give back an equal map.
 */
#include "backend/AppCaptureStatus.h"
#include "backend/BackupRecords.h"
#include "backend/BriefEntry.h"
#include "backend/PinEntry.h"
#include "backend/SessionOverride.h"

#include <gtest/gtest.h>

using namespace mimora;

namespace {

// The second element has no session_id and carries an unknown "extra" key; decoding still yields
// two entries, so unknown keys are ignored.
const QByteArray kBrief = R"([
  {"app":"Claude","topic":"Rust lifetimes","time":"2h ago","prompt":"p1","recall_query":"q1","session_id":"s1"},
  {"app":"ChatGPT","topic":"Tax forms","time":"1d ago","prompt":"p2","recall_query":"q2","extra":[1,2]}
])";

// anchor_start_ts is left out to show that an absent optional decodes as empty.
const QByteArray kPin = R"({"pin_id":"p1","session_id":"s1","source":"claude","title":"T","summary":"S",
  "tags":["a","b"],"created_at":"2026-12-01T10:00:00Z","scope":"section","anchor_capture_count":3})";

} // namespace

TEST(BriefEntry, DecodesOptionalSessionAndFreshIds) {
    const auto first = decodeBriefList(kBrief);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EQ((*first)[0].session_id, QString("s1"));
    EXPECT_FALSE((*first)[1].session_id.has_value());
    EXPECT_EQ((*first)[1].recall_query, "q2");

    const auto second = decodeBriefList(kBrief);
    ASSERT_TRUE(second.has_value());
    // ids are not derived from content: decoding the same text twice gives different ids, and
    // entries within one list differ too.
    EXPECT_NE((*first)[0].id, (*second)[0].id);
    EXPECT_NE((*first)[0].id, (*first)[1].id);
}

// One bad element fails the whole list: a missing or mistyped required field, or an
// optional field present with the wrong type.
TEST(RecordLists, OneBadElementFailsTheWholeList) {
    // Each case is valid apart from one flaw. The first holds a valid element followed by one
    // without recall_query, and the list still fails. A null counts as a wrong type for a required
    // field.
    const std::vector<std::pair<const char*, QByteArray>> briefCases = {
        {"no recall_query", R"([{"app":"a","topic":"t","time":"x","prompt":"p","recall_query":"q"},
                                {"app":"a","topic":"t","time":"x","prompt":"p"}])"},
        {"null required", R"([{"app":null,"topic":"t","time":"x","prompt":"p","recall_query":"q"}])"},
        {"optional of wrong type", R"([{"app":"a","topic":"t","time":"x","prompt":"p","recall_query":"q","session_id":7}])"},
        {"element not an object", R"([{"app":"a","topic":"t","time":"x","prompt":"p","recall_query":"q"}, 3])"},
        {"not an array", R"({"app":"a"})"},
        {"not JSON", "Traceback (most recent call last):"},
    };
    for (const auto& [name, data] : briefCases)
        EXPECT_FALSE(decodeBriefList(data).has_value()) << name;

    // An empty array succeeds, so an empty result is distinct from a failed one.
    EXPECT_TRUE(decodeBriefList("[]").has_value());
}

TEST(PinEntry, TagsAreRequiredButMayBeEmpty) {
    const auto pins = decodePinList("[" + kPin + "]");
    ASSERT_TRUE(pins.has_value());
    const PinEntry& p = (*pins)[0];
    EXPECT_EQ(p.tags, QStringList({"a", "b"}));
    EXPECT_EQ(p.scope, QString("section"));
    EXPECT_EQ(p.anchor_capture_count, 3);
    EXPECT_FALSE(p.anchor_start_ts.has_value());

    QByteArray noTags = kPin;
    noTags.replace(R"("tags":["a","b"],)", "");
    // A valid pin is followed by one without tags, and the whole list fails.
    EXPECT_FALSE(decodePinList("[" + kPin + "," + noTags + "]").has_value());

    QByteArray emptyTags = kPin;
    emptyTags.replace(R"(["a","b"])", "[]");
    ASSERT_TRUE(decodePinList("[" + emptyTags + "]").has_value());

    QByteArray mixedTags = kPin;
    mixedTags.replace(R"(["a","b"])", R"(["a",1])");
    // Every tag must be a string.
    EXPECT_FALSE(decodePinList("[" + mixedTags + "]").has_value());

    QByteArray fractionalCount = kPin;
    fractionalCount.replace(R"("anchor_capture_count":3)", R"("anchor_capture_count":2.5)");
    // anchor_capture_count must be a whole number; 2.5 is rejected.
    EXPECT_FALSE(decodePinList("[" + fractionalCount + "]").has_value());
}

TEST(SessionOverride, ReadsLenientlyKeyByKey) {
    const auto map = decodeSessionOverrides(R"([
      {"session_id":"a","custom_title":"Mine","hidden_from_obsidian":true,"updated_at":"u1"},
      {"session_id":"b","hidden_from_obsidian":"true","custom_title":5,"title_regenerated_at":null},
      {"custom_title":"no id"},
      {"session_id":42},
      {"session_id":"a","custom_title":"Later"}
    ])");
    // The object without an id and the one with a numeric id are skipped, leaving only "a" and
    // "b".
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map["a"].customTitle, QString("Later")); // a later object replaces an earlier one
    // The later "a" object replaces the first one whole rather than merging with it, so the flag
    // and updatedAt from the first object are gone.
    EXPECT_FALSE(map["a"].hiddenFromObsidian);
    EXPECT_FALSE(map["a"].updatedAt.has_value());
    EXPECT_FALSE(map["b"].hiddenFromObsidian); // the string "true" is not a Boolean
    // A title of the wrong type is dropped alone, and the rest of "b" is kept.
    EXPECT_FALSE(map["b"].customTitle.has_value());

    // A top-level object, text that is not JSON, and an array holding a non-object element all
    // give an empty map. A bad element therefore empties the whole map, while an object with a bad
    // id is merely skipped.
    for (const QByteArray& bad : {QByteArray("{}"), QByteArray("garbage"), QByteArray(R"([{"session_id":"a"}, 1])")})
        EXPECT_TRUE(decodeSessionOverrides(bad).isEmpty()) << bad.constData();
}

TEST(BackupRecords, BackupListNeedsEveryField) {
    const QByteArray good = R"({"filename":"memory-2026-12-01.db","size_kb":2048,"modified_at":"m",
        "session_count":12,"oldest_session_at":"o","newest_session_at":"n","valid":true})";
    const auto list = decodeBackupList("[" + good + "]");
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ((*list)[0].size_kb, 2048);
    EXPECT_TRUE((*list)[0].valid);

    QByteArray missingValid = good;
    missingValid.replace(R"(,"valid":true)", "");
    // valid is required like every other backup field.
    EXPECT_FALSE(decodeBackupList("[" + missingValid + "]").has_value());
    QByteArray stringSize = good;
    stringSize.replace("2048", "\"2048\"");
    // size_kb must be a JSON number; the same digits inside a string fail.
    EXPECT_FALSE(decodeBackupList("[" + stringSize + "]").has_value());
}

TEST(BackupRecords, RestoreResultWithOnlyOk) {
    const auto r = decodeRestoreResult(R"({"ok":true})");
    ASSERT_TRUE(r.has_value());
    MMRestoreResult onlyOk;
    onlyOk.ok = true;
    // Only ok is required; a result holding nothing else equals a default-built result with ok
    // set.
    EXPECT_EQ(*r, onlyOk);

    const auto full = decodeRestoreResult(
        R"({"ok":false,"backup":"b.db","source_session_count":4,"restored_session_count":null,"error":"disk full"})");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->source_session_count, 4);
    // A null optional decodes as absent.
    EXPECT_FALSE(full->restored_session_count.has_value());
    EXPECT_EQ(full->error, QString("disk full"));

    // A missing ok, a non-Boolean ok, and a top-level array are each rejected.
    EXPECT_FALSE(decodeRestoreResult(R"({"backup":"b.db"})").has_value());
    EXPECT_FALSE(decodeRestoreResult(R"({"ok":"yes"})").has_value());
    EXPECT_FALSE(decodeRestoreResult(R"([{"ok":true}])").has_value());
}

TEST(AppCaptureStatus, CacheFormRoundTripsWithDates) {
    AppCaptureStatus claude{"Claude", true,
                            QDateTime::fromMSecsSinceEpoch(1764590400123, Qt::UTC), // ms precision kept
                            QDateTime::fromSecsSinceEpoch(1764590000, Qt::UTC), 2, QString("AX timeout")};
    AppCaptureStatus gemini{"Gemini", false, std::nullopt, std::nullopt, 0, std::nullopt};
    const QMap<QString, AppCaptureStatus> map{{"Claude", claude}, {"Gemini", gemini}};

    const QByteArray data = encodeStatusDetails(map);
    const auto back = decodeStatusDetails(data);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, map);

    // Absent optionals are left out; dates are seconds since 1 January 2001.
    const QJsonObject g = gemini.toCacheJson();
    EXPECT_FALSE(g.contains("lastCaptureAt"));
    EXPECT_FALSE(g.contains("lastError"));
    // The stored value is the Unix seconds minus 978307200, which here is 786282800.
    EXPECT_DOUBLE_EQ(claude.toCacheJson().value("lastSuccessfulAxAt").toDouble(), 1764590000.0 - 978307200.0);
}

TEST(AppCaptureStatus, UndecodableCacheFailsTheMap) {
    // Rejected in turn: a non-Boolean isRunning, a missing consecutiveAxFailures, a date given as
    // a string, an entry that is not an object, a top-level array, and empty input.
    const std::vector<QByteArray> bad = {
        R"({"Claude":{"appName":"Claude","isRunning":"yes","consecutiveAxFailures":0}})",
        R"({"Claude":{"appName":"Claude","isRunning":true}})",
        R"({"Claude":{"appName":"Claude","isRunning":true,"consecutiveAxFailures":0,"lastCaptureAt":"2026"}})",
        R"({"Claude":[]})",
        R"(["Claude"])",
        "",
    };
    for (const QByteArray& data : bad)
        EXPECT_FALSE(decodeStatusDetails(data).has_value()) << data.constData();

    EXPECT_EQ(decodeRunningMap(R"({"Claude":true,"Codex":false})"),
              (QMap<QString, bool>{{"Claude", true}, {"Codex", false}}));
    // Running-map values must be JSON Booleans; 1 is rejected.
    EXPECT_FALSE(decodeRunningMap(R"({"Claude":1})").has_value());
}
