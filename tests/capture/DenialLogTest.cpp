/*
 * Checks how the capture error log is judged to show an accessibility denial. logTailShowsDenial
 * is fed raw byte tails covering each newline form, continuation lines, an exact timestamp form
 * and bytes that are not UTF-8. captureLogShowsAccessibilityDenied then runs on real files in a
 * temporary home to pin the 600 s age limit, a missing file and the 16 KiB tail window.
 */
#include "capture/DenialLog.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::TempHome;

TEST(DenialLog, LastDenialCountsUntilANewerEvent) {
    struct Case {
        const char* name;
        QByteArray tail;
        bool denied;
    };
    // Only a later line opening with the exact "YYYY-MM-DD HH:MM:SS" form clears a denial;
    // indented, traceback or T-separated lines do not.
    const std::vector<Case> cases = {
        {"denial last", "2026-12-01 10:00:00 started\n2026-12-01 10:00:05 Accessibility permission denied\n", true},
        {"any case", "2026-12-01 10:00:05 ax: NOT AUTHORIZED TO USE ACCESSIBILITY\n", true},
        {"newer event follows", "2026-12-01 10:00:05 AXError -25204\n2026-12-01 10:00:09 capture resumed\n", false},
        {"continuation lines only", "2026-12-01 10:00:05 AXError -25204\n  at reader.swift:10\nTraceback\n", true},
        {"CR and NEL newlines", "2026-12-01 10:00:05 AXError -25204\r2026-12-01 10:00:09 ok\xc2\x85", false},
        {"CRLF, LS and PS", "x\r\nAccessibility permission not granted\xe2\x80\xa8  detail\xe2\x80\xa9", true},
        {"timestamp form is exact", "2026-12-01 10:00:05 AXError -25204\n2026-12-01T10:00:09 later\n", true},
        {"fragment line counts", "ity permission denied\nAccessibility permission denied", true},
        {"no denial", "2026-12-01 10:00:00 fine\n", false},
        {"not UTF-8", "2026-12-01 10:00:05 Accessibility permission denied \xff\xfe\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logTailShowsDenial(c.tail), c.denied) << c.name;
}

TEST(DenialLog, OnlyARecentLogAndItsTailAreRead) {
    TempHome home;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString log = home.write("capture-error.log", "2026-12-01 10:00:05 Accessibility permission denied\n");
    // Sets the log's modification time to the given milliseconds before now, so the age limit can
    // be tested below whole seconds.
    const auto touch = [&](qint64 msecsAgo) {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addMSecs(-msecsAgo), QFileDevice::FileModificationTime));
    };
    // Exactly 600 s old still counts, and the next two touches show anything older does not.
    touch(600000);
    EXPECT_TRUE(captureLogShowsAccessibilityDenied(log, now));
    touch(600400); // 600.4 s is past 600 s, though whole seconds say 600
    EXPECT_FALSE(captureLogShowsAccessibilityDenied(log, now));
    touch(601000);
    EXPECT_FALSE(captureLogShowsAccessibilityDenied(log, now));
    // A file that does not exist reads as no denial.
    EXPECT_FALSE(captureLogShowsAccessibilityDenied(home.path() + "/missing.log", now));

    // A denial more than 16 KiB from the end is out of sight.
    const QString big = home.write("big.log", "2026-12-01 10:00:05 AXError -25204\n" + QByteArray(16384, 'x'));
    EXPECT_FALSE(captureLogShowsAccessibilityDenied(big, now));
    // The 20000 bytes of filler do not matter, because the denial sits inside the last 16 KiB.
    const QString edge = home.write("edge.log", QByteArray(20000, 'x') + "\nAXError -25204\n");
    EXPECT_TRUE(captureLogShowsAccessibilityDenied(edge, now));
    // The 16 KiB cut falls inside a two-byte character ("é"): the tail is still read.
    const QByteArray tail = "\nAXError -25204\n";
    // The file is 3 + 2 + 16367 + 16 = 16388 bytes, so the last 16384 begin at offset 4. That is
    // the second byte of "é", which occupies offsets 3 and 4.
    const QString split = home.write("split.log", "caf\xc3\xa9" + QByteArray(16384 - tail.size() - 1, 'x') + tail);
    EXPECT_TRUE(captureLogShowsAccessibilityDenied(split, now));
}
