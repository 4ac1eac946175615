// The application killed with SIGKILL at random moments while it rewrites its settings:
// the file always holds one whole generation, never an older one than before the kill.
#include "platform/linux/FileSettings.h"
#include "support/TempHome.h"

#include <QDir>
#include <QProcess>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace mimora;
using mimora::test::TempHome;

namespace {

qint64 generationIn(const QString& path) {
    return FileSettings(path).integerValue(QStringLiteral("kill.generation"));
}

} // namespace

TEST(SettingsKill, TheFileHoldsOneWholeGenerationWheneverTheWriterDies) {
    TempHome home;
    const QString path = home.path() + QStringLiteral("/.config/Mimora/Mimora.conf");
    std::mt19937 random(1213);
    std::uniform_int_distribution<int> lifeMs(0, 40);
    qint64 last = 0;
    int progressed = 0;
    constexpr int kPoints = 30;
    for (int point = 0; point < kPoints; ++point) {
        QProcess writer;
        writer.start(QStringLiteral(MIMORA_SETTINGS_WRITER), {path});
        ASSERT_TRUE(writer.waitForStarted());
        // Once it is writing, a kill lands anywhere in a write (each takes a few ms).
        for (int i = 0; i < 2500 && generationIn(path) <= last; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(lifeMs(random)));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished());
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << "the writer ended by itself";

        const FileSettings settings(path);
        const qint64 generation = settings.integerValue(QStringLiteral("kill.generation"));
        EXPECT_GE(generation, last) << "kill point " << point;
        if (generation > 0) {
            EXPECT_EQ(settings.stringValue(QStringLiteral("kill.payload")),
                      QStringLiteral("generation %1;").arg(generation).repeated(1500))
                << "torn at kill point " << point;
        }
        progressed += generation > last;
        last = generation;
    }
    EXPECT_GE(progressed, kPoints / 2) << "the writer barely wrote between kills";
}
