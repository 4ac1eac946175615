/*
 * Pins the paths, tool locations and lists that macosProfile and linuxProfile build from a home
 * folder and a user id. On Linux they also come from a map of environment variables and a tool
 * folder. The macOS test checks a table of string fields row by row, then the list fields and the
 * uid. The Linux tests cover the XDG defaults, which XDG variables are honoured, and that every
 * per-user path stays under the given home. Each test builds its own Profile, so no state carries
 * between tests.
 */
#include "platform/Profile.h"

#include <gtest/gtest.h>

using namespace mimora;

namespace {

// One row of the table check: the field's name for the failure message, the value the profile
// holds, and the exact string it must equal.
struct Expected {
    const char* name;
    // Held as a QString so a row can be filled straight from a Profile field; it becomes a
    // std::string only for the comparison.
    QString actual;
    const char* expected;
};

} // namespace

// The macOS layout is the product's contract with its back-end and installer: every
// path and tool location must stay exactly as the macOS build expects it.
TEST(MacosProfile, PathsAndToolsAreExact) {
    // The uid is only checked to come back unchanged in p.uid at the end; nothing here depends on
    // its value.
    const Profile p = macosProfile(QStringLiteral("/Users/ana"), 501);
    // The last row expects settingsFile to be empty on macOS, whereas the Linux profile puts it
    // under the config folder.
    const std::vector<Expected> table = {
        {"dataFolder", p.dataFolder, "/Users/ana/Library/Application Support/Mimora"},
        {"logsFolder", p.logsFolder, "/Users/ana/Library/Logs/Mimora"},
        {"captureLog", p.captureLog, "/Users/ana/Library/Logs/Mimora/capture.log"},
        {"captureErrorLog", p.captureErrorLog, "/Users/ana/Library/Logs/Mimora/capture-error.log"},
        {"helperSocket", p.helperSocket, "/Users/ana/Library/Application Support/Mimora/helper.sock"},
        {"appStatusFile", p.appStatusFile, "/Users/ana/Library/Application Support/Mimora/app_status.json"},
        {"heartbeatFile", p.heartbeatFile, "/Users/ana/Library/Application Support/Mimora/heartbeat.json"},
        {"briefCacheFile", p.briefCacheFile, "/Users/ana/Library/Application Support/Mimora/brief_cache.json"},
        {"helperApp", p.helperApp, "/Users/ana/Library/Application Support/Mimora/mimora-helper/Mimora Helper.app"},
        {"helperExecutable", p.helperExecutable,
         "/Users/ana/Library/Application Support/Mimora/mimora-helper/Mimora Helper.app/Contents/MacOS/Mimora Helper"},
        {"backendScript", p.backendScript, "/Users/ana/Library/Application Support/Mimora/main.py"},
        {"packageMarker", p.packageMarker, "/Users/ana/Library/Application Support/Mimora/mimora/__init__.py"},
        {"installedManifest", p.installedManifest, "/Users/ana/Library/Application Support/Mimora/build_manifest.json"},
        {"captureAgentFile", p.captureAgentFile, "/Users/ana/Library/LaunchAgents/ai.mimora.capture.plist"},
        {"launchctl", p.launchctl, "/bin/launchctl"},
        {"bash", p.bash, "/bin/bash"},
        {"python3", p.python3, "/usr/bin/python3"},
        {"receiptTool", p.receiptTool, "/usr/sbin/pkgutil"},
        {"curl", p.curl, "/usr/bin/curl"},
        {"unzip", p.unzip, "/usr/bin/unzip"},
        {"cp", p.cp, "/bin/cp"},
        {"rm", p.rm, "/bin/rm"},
        {"mkdir", p.mkdir, "/bin/mkdir"},
        {"open", p.open, "/usr/bin/open"},
        {"which", p.which, "/usr/bin/which"},
        {"applicationsDestination", p.applicationsDestination, "/Applications/Mimora.app"},
        {"systemApplicationsPrefix", p.systemApplicationsPrefix, "/Applications/"},
        {"userApplicationsPrefix", p.userApplicationsPrefix, "/Users/ana/Applications/"},
        {"temporaryFolder", p.temporaryFolder, "/tmp"},
        {"defaultVaultFolder", p.defaultVaultFolder, "/Users/ana/Documents/Mimora-Wiki"},
        {"codexConfig", p.codexConfig, "/Users/ana/.codex/config.toml"},
        {"settingsFile", p.settingsFile, ""},
    };
    // EXPECT_EQ keeps going after a mismatch, so one run reports every wrong row, each labelled
    // with its field name.
    for (const Expected& row : table)
        EXPECT_EQ(row.actual.toStdString(), row.expected) << row.name;

    // List fields are compared as whole QStringLists, so order counts as well as content, and
    // these three prefixes must come in exactly this order.
    EXPECT_EQ(p.temporaryPrefixes, QStringList({"/Volumes/", "/Users/ana/Downloads/", "/Users/ana/Desktop/"}));
    EXPECT_EQ(p.temporaryMarkers, QStringList({"/AppTranslocation/"}));
    // Each app path list names the system Applications folder first, then the one inside the given
    // home.
    EXPECT_EQ(p.obsidianAppPaths,
              QStringList({"/Applications/Obsidian.app", "/Users/ana/Applications/Obsidian.app"}));
    EXPECT_EQ(p.obsidianRegistryFolders, QStringList({"/Users/ana/Library/Application Support/obsidian"}));
    EXPECT_EQ(p.ollamaAppPaths, QStringList({"/Applications/Ollama.app", "/Users/ana/Applications/Ollama.app"}));
    // Equality on the list pins the search order too: the two bin prefixes first, then the
    // executables inside the two app bundles.
    EXPECT_EQ(p.ollamaExecutables,
              QStringList({"/opt/homebrew/bin/ollama", "/usr/local/bin/ollama",
                           "/Applications/Ollama.app/Contents/Resources/ollama",
                           "/Users/ana/Applications/Ollama.app/Contents/Resources/ollama"}));
    EXPECT_EQ(p.brewExecutables, QStringList({"/opt/homebrew/bin/brew", "/usr/local/bin/brew"}));
    EXPECT_TRUE(p.ollamaServiceFile.isEmpty()); // Ollama.app and Homebrew's services start it
    EXPECT_EQ(p.uid, 501u);
}

// Passes an empty environment map, so every XDG default applies, and a tool folder that launchctl
// is built from.
TEST(LinuxProfile, FollowsXdgDefaults) {
    const Profile p = linuxProfile(QStringLiteral("/home/ana"), 1000, {}, QStringLiteral("/opt/mimora/bin"));
    EXPECT_EQ(p.dataFolder, "/home/ana/.local/share/Mimora");
    // Logs go under the XDG state folder with a logs subfolder, not under the data folder as on
    // macOS.
    EXPECT_EQ(p.logsFolder, "/home/ana/.local/state/Mimora/logs");
    EXPECT_EQ(p.captureErrorLog, "/home/ana/.local/state/Mimora/logs/capture-error.log");
    EXPECT_EQ(p.helperSocket, "/home/ana/.local/share/Mimora/helper.sock");
    EXPECT_EQ(p.helperExecutable, "/home/ana/.local/share/Mimora/mimora-helper/mimora-helper");
    // On Linux the package marker is a file in the helper's folder, not a file inside the backend
    // package.
    EXPECT_EQ(p.packageMarker, "/home/ana/.local/share/Mimora/mimora-helper/.installed");
    EXPECT_EQ(p.captureAgentFile, "/home/ana/.config/systemd/user/ai.mimora.capture.service");
    EXPECT_EQ(p.ollamaServiceFile, "/home/ana/.config/systemd/user/ai.mimora.ollama.service");
    EXPECT_EQ(p.launchctl, "/opt/mimora/bin/mimora-launchctl");
    EXPECT_EQ(p.settingsFile, "/home/ana/.config/Mimora/Mimora.conf");
    EXPECT_EQ(p.obsidianRegistryFolders.first(), "/home/ana/.config/obsidian");
    // There is no receipt tool on Linux, so the field is left empty.
    EXPECT_TRUE(p.receiptTool.isEmpty());
}

TEST(LinuxProfile, HonoursAbsoluteXdgVariablesOnly) {
    // XDG_STATE_HOME is relative here, so it is dropped and the default under home applies; the
    // two absolute values replace their defaults.
    const QMap<QString, QString> env{{"XDG_DATA_HOME", "/data"},
                                     {"XDG_STATE_HOME", "relative/state"},
                                     {"XDG_CONFIG_HOME", "/cfg"}};
    const Profile p = linuxProfile(QStringLiteral("/home/ana"), 1000, env, QStringLiteral("/x"));
    EXPECT_EQ(p.dataFolder, "/data/Mimora");
    EXPECT_EQ(p.logsFolder, "/home/ana/.local/state/Mimora/logs"); // a relative value is ignored
    // XDG_CONFIG_HOME moves both the systemd user unit and the settings file.
    EXPECT_EQ(p.captureAgentFile, "/cfg/systemd/user/ai.mimora.capture.service");
    EXPECT_EQ(p.settingsFile, "/cfg/Mimora/Mimora.conf");
}

// Nothing of the application may live outside the home folder it was given.
TEST(LinuxProfile, EveryHomePathStaysInsideHome) {
    // An empty environment keeps every path on its default; an absolute XDG override may lead
    // outside home, as the previous test shows.
    const Profile p = linuxProfile(QStringLiteral("/home/ana"), 1000, {}, QStringLiteral("/x"));
    // Only per-user paths are listed; tool paths come from the tool folder argument and are not
    // checked here. The trailing slash in startsWith rejects a sibling folder whose name merely
    // begins with the home's name.
    for (const QString& path : {p.dataFolder, p.logsFolder, p.helperSocket, p.appStatusFile, p.heartbeatFile,
                                p.briefCacheFile, p.helperExecutable, p.backendScript, p.installedManifest,
                                p.captureAgentFile, p.ollamaServiceFile, p.codexConfig, p.settingsFile,
                                p.defaultVaultFolder})
        EXPECT_TRUE(path.startsWith("/home/ana/")) << path.toStdString();
}
