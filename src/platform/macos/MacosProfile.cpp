/*
 * Fills a Profile with the fixed macOS locations the program works with, given the user's home
 * folder and uid. Data, logs, helper, socket and status files sit under Library folders in home.
 * System tools are given as absolute paths rather than searched for. Candidate locations for
 * Obsidian, Ollama, Homebrew and the coding assistants are listed in the order they are to be
 * tried.
 */
#include "platform/Profile.h"

namespace mimora {

// `home` is joined with paths that begin with a slash, so it is expected without a trailing one:
// "/Users/x" gives "/Users/x/Library/Logs/Mimora".
Profile macosProfile(const QString& home, unsigned uid) {
    Profile p;
    p.home = home;
    p.uid = uid;
    p.texts = macosTexts();

    p.dataFolder = home + QStringLiteral("/Library/Application Support/Mimora");
    p.logsFolder = home + QStringLiteral("/Library/Logs/Mimora");
    p.captureLog = p.logsFolder + QStringLiteral("/capture.log");
    p.captureErrorLog = p.logsFolder + QStringLiteral("/capture-error.log");
    // This path grows with the home folder's length, which the byte limit on the next line bounds.
    p.helperSocket = p.dataFolder + QStringLiteral("/helper.sock");
    p.helperSocketMaxBytes = 103; // sun_path holds 104 bytes there, the last one a zero
    p.appStatusFile = p.dataFolder + QStringLiteral("/app_status.json");
    p.heartbeatFile = p.dataFolder + QStringLiteral("/heartbeat.json");
    p.briefCacheFile = p.dataFolder + QStringLiteral("/brief_cache.json");
    p.helperApp = p.dataFolder + QStringLiteral("/mimora-helper/Mimora Helper.app");
    // Derived from helperApp, so the two always name the same bundle.
    p.helperExecutable = p.helperApp + QStringLiteral("/Contents/MacOS/Mimora Helper");
    p.backendScript = p.dataFolder + QStringLiteral("/main.py");
    p.packageMarker = p.dataFolder + QStringLiteral("/mimora/__init__.py");
    p.installedManifest = p.dataFolder + QStringLiteral("/build_manifest.json");
    p.captureAgentFile = home + QStringLiteral("/Library/LaunchAgents/ai.mimora.capture.plist");

    p.launchctl = QStringLiteral("/bin/launchctl");
    p.bash = QStringLiteral("/bin/bash");
    p.python3 = QStringLiteral("/usr/bin/python3");
    p.receiptTool = QStringLiteral("/usr/sbin/pkgutil");
    p.curl = QStringLiteral("/usr/bin/curl");
    p.unzip = QStringLiteral("/usr/bin/unzip");
    p.cp = QStringLiteral("/bin/cp");
    p.rm = QStringLiteral("/bin/rm");
    p.mkdir = QStringLiteral("/bin/mkdir");
    p.open = QStringLiteral("/usr/bin/open");
    p.which = QStringLiteral("/usr/bin/which");

    p.applicationsDestination = QStringLiteral("/Applications/Mimora.app");
    // Both prefixes end in a slash, so a prefix test does not also match a folder such as
    // "/ApplicationsOld".
    p.systemApplicationsPrefix = QStringLiteral("/Applications/");
    p.userApplicationsPrefix = home + QStringLiteral("/Applications/");
    // The Downloads and Desktop entries depend on `home`, while "/Volumes/" does not.
    p.temporaryPrefixes = {QStringLiteral("/Volumes/"), home + QStringLiteral("/Downloads/"),
                           home + QStringLiteral("/Desktop/")};
    p.temporaryMarkers = {QStringLiteral("/AppTranslocation/")};
    p.temporaryFolder = QStringLiteral("/tmp");

    // The system-wide location comes before the per-user one in each of these candidate lists.
    p.obsidianAppPaths = {QStringLiteral("/Applications/Obsidian.app"),
                          home + QStringLiteral("/Applications/Obsidian.app")};
    p.obsidianRegistryFolders = {home + QStringLiteral("/Library/Application Support/obsidian")};
    p.defaultVaultFolder = home + QStringLiteral("/Documents/Mimora-Wiki");

    p.ollamaAppPaths = {QStringLiteral("/Applications/Ollama.app"),
                        home + QStringLiteral("/Applications/Ollama.app")};
    // Homebrew's Apple silicon prefix /opt/homebrew is listed before /usr/local, then the
    // executable bundled inside each Ollama.app location.
    p.ollamaExecutables = {QStringLiteral("/opt/homebrew/bin/ollama"),
                           QStringLiteral("/usr/local/bin/ollama"),
                           QStringLiteral("/Applications/Ollama.app/Contents/Resources/ollama"),
                           home + QStringLiteral("/Applications/Ollama.app/Contents/Resources/ollama")};
    p.brewExecutables = {QStringLiteral("/opt/homebrew/bin/brew"), QStringLiteral("/usr/local/bin/brew")};
    p.ollamaDownloadUrl = QStringLiteral("https://ollama.com/download/Ollama-darwin.zip");
    p.ollamaInstallPrefix = home + QStringLiteral("/Applications");
    // A loopback address, so only a server on this machine answers.
    p.ollamaReadinessUrl = QStringLiteral("http://127.0.0.1:11434/api/tags");

    p.codexFolder = home + QStringLiteral("/.codex");
    // Derived from codexFolder, as the Claude Code settings are from their folder below.
    p.codexConfig = p.codexFolder + QStringLiteral("/config.toml");

    p.claudeCodeFolder = home + QStringLiteral("/.claude");
    p.claudeCodeSettings = p.claudeCodeFolder + QStringLiteral("/settings.json");
    // This file sits directly in home, beside the .claude folder rather than inside it.
    p.claudeCodeConfig = home + QStringLiteral("/.claude.json");
    p.claudeDesktopConfig =
        home + QStringLiteral("/Library/Application Support/Claude/claude_desktop_config.json");
    p.claudeCodeExecutables = {home + QStringLiteral("/.claude/local/claude"),
                               home + QStringLiteral("/.local/bin/claude"),
                               QStringLiteral("/usr/local/bin/claude"),
                               QStringLiteral("/opt/homebrew/bin/claude")};
    p.geminiSettings = home + QStringLiteral("/.gemini/settings.json");
    p.geminiExecutables = {QStringLiteral("/opt/homebrew/bin/gemini"), QStringLiteral("/usr/local/bin/gemini")};
    return p;
}

} // namespace mimora
