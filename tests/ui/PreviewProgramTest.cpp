/*
 * Runs the preview program as a separate process and checks its command line. `--list` prints the
 * fixture names. A fixture with `-o` writes a PNG whose size and background follow `--dark` and
 * `--scale`. An unknown fixture, a missing `-o` or no arguments exit with status 2. `preview`
 * starts the program and waits for it, then returns its status and both output streams.
 */
#include "support/TempHome.h"
#include "ui/preview/PreviewFixtures.h"

#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct PreviewRun {
    int status;
    QString out;
    QString err;
};

PreviewRun preview(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(MIMORA_PREVIEW_PATH), args);
    p.waitForFinished(60000);
    // A crash reports -1, so it cannot pass as an exit code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(PreviewProgram, ListsEveryFixtureOneALine) {
    const PreviewRun r = preview({"--list"});
    EXPECT_EQ(r.status, 0);
    QStringList names;
    for (const auto& f : mimora::preview::previewFixtures())
        names << f.name;
    // The output must be exactly the names in `previewFixtures()` order, each ending in a newline.
    EXPECT_EQ(r.out, names.join('\n') + '\n');
    EXPECT_TRUE(names.contains("first-run-installing"));
}

TEST(PreviewProgram, WritesOneRenderPerCall) {
    mimora::test::TempHome home;
    const QString light = home.path() + "/light.png", dark = home.path() + "/dark.png";
    EXPECT_EQ(preview({"first-run-accessibility", "-o", light}).status, 0);
    const PreviewRun r = preview({"first-run-accessibility", "--dark", "--scale", "2", "-o", dark});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();

    const QImage l(light), d(dark);
    EXPECT_EQ(l.size(), QSize(360, 540));
    // `--scale 2` doubles both sides: 360 × 540 becomes 720 × 1080.
    EXPECT_EQ(d.size(), QSize(720, 1080));
    EXPECT_EQ(l.pixelColor(2, 530), QColor("#ffffff"));
    // (4, 1060) at scale 2 is the same logical point as (2, 530) at scale 1, so each check reads
    // that render's background.
    EXPECT_EQ(d.pixelColor(4, 1060), QColor("#16181c"));
}

TEST(PreviewProgram, RefusesUnknownFixturesAndBadUsage) {
    mimora::test::TempHome home;
    EXPECT_EQ(preview({"no-such-screen", "-o", home.path() + "/x.png"}).status, 2);
    EXPECT_EQ(preview({"first-run-idle"}).status, 2);
    EXPECT_EQ(preview({}).status, 2);
}
