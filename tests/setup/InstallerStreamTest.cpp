/*
 * Exercises installer output handling. InstallerLineBuffer turns byte chunks into trimmed,
 * non-empty text lines and keeps any unfinished tail in rest(). runInstallerProcess hands each
 * standard-output line to a callback while the process still runs, and returns standard error and
 * the exit status in an InstallerOutcome.
 */
#include "setup/InstallerLineBuffer.h"
#include "setup/InstallerProcess.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mimora;

TEST(InstallerStream, LinesSurviveAnySplitOfTheOutput) {
    const QByteArray output = "[phase] Préparation\r\n\n  plain  \n[ok] daemon running";
    // Every cut from 0 to size() is tried, including one inside the two UTF-8 bytes of "é" and one
    // between "\r" and "\n". The expected lines show that "\r\n" ends a line, the blank line is
    // dropped and "  plain  " is trimmed.
    for (int cut = 0; cut <= output.size(); ++cut) {
        SCOPED_TRACE(cut);
        InstallerLineBuffer buffer;
        QStringList lines = buffer.append(output.left(cut));
        lines += buffer.append(output.mid(cut));
        EXPECT_EQ(lines, QStringList({"[phase] Préparation", "plain"}));
        EXPECT_EQ(buffer.rest(), "[ok] daemon running");
    }
}

TEST(InstallerStream, InvalidUtf8DropsOnlyItsOwnLine) {
    InstallerLineBuffer buffer;
    // Only the line holding 0xff 0xfe, which is not valid UTF-8, is lost; the lines on either side
    // come through.
    EXPECT_EQ(buffer.append("good\nbad \xff\xfe\nalso good\n"), QStringList({"good", "also good"}));
    EXPECT_EQ(buffer.append("\xc3"), QStringList());
    EXPECT_EQ(buffer.rest(), ""); // half a character is no line yet
}

TEST(InstallerStream, LinesArriveWhileTheInstallerStillRuns) {
    // The script waits until the first line has been handed over; a reader that only
    // looked at the output after exit would never see the marker appear.
    mimora::test::TempHome home;
    const QString marker = home.path() + "/seen";
    // The callback creates the marker, and the script polls for it up to 100 times 0.05 s apart,
    // so "[ok] saw it" means the first line arrived within about 5 s.
    const QString script = "echo '[phase] first'\n"
                           "for i in $(seq 100); do [ -f \"$1\" ] && break; sleep 0.05; done\n"
                           "[ -f \"$1\" ] && echo '[ok] saw it' || echo '[error] not streamed'\n";
    QStringList lines;
    const InstallerOutcome outcome = runInstallerProcess(
        "/bin/bash", {"-c", script, "installer", marker}, [&](const QString& line) {
            lines << line;
            QFile f(marker);
            f.open(QIODevice::WriteOnly);
        });
    EXPECT_FALSE(outcome.launchError.has_value());
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(lines, QStringList({"[phase] first", "[ok] saw it"}));
}

TEST(InstallerStream, StandardErrorIsKeptApart) {
    QStringList lines;
    const InstallerOutcome outcome =
        runInstallerProcess("/bin/bash", {"-c", "echo out; echo err >&2; echo more; exit 5"},
                            [&](const QString& l) { lines << l; });
    EXPECT_EQ(lines, QStringList({"out", "more"}));
    EXPECT_EQ(outcome.errorOutput, "err\n");
    EXPECT_EQ(outcome.exitStatus, 5);
}
