// `mimora --help` and `-h` print the usage and end with success, with a display or
// without one: they never start the application.

#include "support/TempHome.h"

#include <QProcess>
#include <gtest/gtest.h>

using mimora::test::TempHome;

TEST(HelpOption, PrintsTheUsageAndEndsWithoutStartingMimora) {
    for (const bool display : {true, false}) {
        for (const char* option : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(option) + (display ? " with a display" : " without one"));
            TempHome home;
            QProcessEnvironment env;
            env.insert("PATH", qEnvironmentVariable("PATH"));
            env.insert("HOME", home.path());
            env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
            // Started, Mimora would stay in the tray of this offscreen display until stopped.
            if (display)
                env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(MIMORA_APP_PATH, {QString::fromLatin1(option)});
            if (!p.waitForFinished(30000)) {
                p.kill();
                p.waitForFinished();
                FAIL() << "still running: the application started";
            }
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 0);
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            EXPECT_TRUE(out.startsWith("usage: mimora")) << out.toStdString();
            for (const char* listed : {"--search", "--version", "--help"})
                EXPECT_TRUE(out.contains(QLatin1String(listed))) << listed;
            EXPECT_EQ(p.readAllStandardError(), QByteArray());
        }
    }
}

// A long option Mimora does not know is refused with the usage, on stderr, and nothing
// starts; the words after --search are the query, whatever they look like.
TEST(HelpOption, AnUnknownOptionIsRefusedWithTheUsage) {
    for (const QStringList& args : {QStringList{"--serach", "tulips"}, QStringList{"--verbose", "--search"},
                                    QStringList{"--version", "--help", "--quiet"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        TempHome home;
        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(MIMORA_APP_PATH, args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            FAIL() << "still running: the application started";
        }
        EXPECT_EQ(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const QString unknown = args.first() == "--version" ? "--quiet" : args.first();
        EXPECT_TRUE(err.startsWith("mimora: unknown option '" + unknown + "'")) << err.toStdString();
        EXPECT_TRUE(err.contains("usage: mimora")) << err.toStdString();
    }
}
