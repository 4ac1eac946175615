/*
 * Checks the parsers for the capture helper's status files: internet date-time strings, the
 * per-app status file merged with the app's own running flags, the heartbeat ping and the list of
 * apps with history. Each parser is fed good and malformed bytes. The tests pin which bad fields
 * are dropped quietly and which inputs reject everything. They also check that an unusable or
 * missing status file still yields one record per running flag.
 */
#include "capture/StatusFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::TempHome;

TEST(InternetDateTime, AcceptsWithAndWithoutFraction) {
    EXPECT_EQ(parseInternetDateTime("2026-12-01T10:00:00Z"), QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(parseInternetDateTime("2026-12-01T10:00:00.250Z"),
              QDateTime(QDate(2026, 12, 1), QTime(10, 0, 0, 250), Qt::UTC));
    // The +02:00 offset is folded into UTC, turning 12:00 into 10:00, and the six fraction digits
    // .123456 are cut to 123 ms.
    EXPECT_EQ(parseInternetDateTime("2026-12-01T12:00:00.123456+02:00"),
              QDateTime(QDate(2026, 12, 1), QTime(10, 0, 0, 123), Qt::UTC));
    // A missing time, a missing zone, a space instead of T, month 13 and empty input each give no
    // value.
    for (const char* bad : {"2026-12-01", "2026-12-01T10:00:00", "2026-12-01 10:00:00Z", "2026-13-01T10:00:00Z", ""})
        EXPECT_FALSE(parseInternetDateTime(bad).has_value()) << bad;
}

TEST(AppStatusFile, RecordsWithTheRunningListWinning) {
    const QByteArray file = R"({"apps":[
        {"app_name":"Claude","is_running":false,"last_capture_at":"2026-12-01T10:00:00Z",
         "last_successful_ax_at":"2026-12-01T10:00:01.5Z","consecutive_ax_failures":1,"last_error":"AX timeout"},
        {"app_name":"Codex","is_running":true,"last_successful_ax_at":"yesterday","consecutive_ax_failures":"3"},
        {"is_running":true},
        {"app_name":"Gemini"},
        {"app_name":"Perplexity","is_running":true,"page_open":true}
    ]})";
    // Running flags passed in: Claude true, ChatGPT true, Perplexity false.
    const auto parsed =
        parseAppStatusFile(file, {{"Claude", true}, {"ChatGPT", true}, {"Perplexity", false}});
    ASSERT_TRUE(parsed.has_value());
    // The entry with no app_name is dropped, and a name only in the running flags gets no record;
    // keys come out sorted.
    EXPECT_EQ(parsed->keys(), QStringList({"Claude", "Codex", "Gemini", "Perplexity"})); // ChatGPT is not in the file
    const AppCaptureStatus& claude = (*parsed)["Claude"];
    // isRunning is true when either side says so. Claude gets it from the flag against the file's
    // false, and Perplexity from the file against the flag's false.
    EXPECT_TRUE(claude.isRunning);
    EXPECT_EQ(claude.lastSuccessfulAxAt, QDateTime(QDate(2026, 12, 1), QTime(10, 0, 1, 500), Qt::UTC));
    EXPECT_EQ(claude.consecutiveAxFailures, 1);
    EXPECT_EQ(claude.lastError, QString("AX timeout"));
    const AppCaptureStatus& codex = (*parsed)["Codex"];
    EXPECT_TRUE(codex.isRunning);
    // The unparseable timestamp and the failure count given as a string are left empty and zero,
    // without rejecting the record.
    EXPECT_FALSE(codex.lastSuccessfulAxAt.has_value());
    EXPECT_EQ(codex.consecutiveAxFailures, 0);
    EXPECT_FALSE((*parsed)["Gemini"].isRunning);
    // No desktop app runs, but its site is open in a browser: only the helper knows.
    EXPECT_TRUE((*parsed)["Perplexity"].isRunning);
}

TEST(AppStatusFile, UnusableFileFallsBackToRunningFlags) {
    TempHome home;
    const QMap<QString, bool> running{{"Claude", true}, {"Codex", false}};
    // A non-object entry in apps, a top-level array, apps as an object, invalid bytes and an empty
    // file each make the whole file unusable.
    for (const QByteArray& bad : {QByteArray("{\"apps\":[{\"app_name\":\"Claude\"}, 3]}"), QByteArray("[]"),
                                  QByteArray("{\"apps\":{}}"), QByteArray("\xff\x00garbage", 9), QByteArray()}) {
        const QString path = home.write("app_status.json", bad);
        const auto records = readAppCaptureStatuses(path, running);
        // The fallback yields exactly the two names from the running flags, carrying those flags
        // and no read times.
        ASSERT_EQ(records.size(), 2) << bad.constData();
        EXPECT_TRUE(records["Claude"].isRunning);
        EXPECT_FALSE(records["Claude"].lastSuccessfulAxAt.has_value());
        EXPECT_FALSE(records["Codex"].isRunning);
    }
    EXPECT_EQ(readAppCaptureStatuses(home.path() + "/missing.json", running).size(), 2);
}

TEST(Heartbeat, OnlyAParseablePingCounts) {
    EXPECT_EQ(parseHeartbeat(R"({"last_ping":"2026-12-01T10:00:00.5Z"})"),
              QDateTime(QDate(2026, 12, 1), QTime(10, 0, 0, 500), Qt::UTC));
    // A numeric ping, a wrong key, a word and a truncated timestamp each give no value.
    for (const QByteArray& bad : {QByteArray(R"({"last_ping":12})"), QByteArray(R"({"ping":"2026-12-01T10:00:00Z"})"),
                                  QByteArray(R"({"last_ping":"soon"})"), QByteArray(R"({"last_ping":"2026-12-01T10:00)")})
        EXPECT_FALSE(parseHeartbeat(bad).has_value()) << bad.constData();
}

TEST(AppsWithHistory, ArrayOfNamesOnly) {
    // Surrounding whitespace is accepted.
    EXPECT_EQ(parseAppsWithHistory(" [\"Claude\",\"Perplexity\"]\n"), (QSet<QString>{"Claude", "Perplexity"}));
    // One non-string element empties the whole result instead of keeping Claude.
    EXPECT_TRUE(parseAppsWithHistory(R"(["Claude", 3])").isEmpty());
    // Text that is not JSON also gives an empty set.
    EXPECT_TRUE(parseAppsWithHistory("error: unknown command").isEmpty());
    EXPECT_TRUE(parseAppsWithHistory("").isEmpty());
}
