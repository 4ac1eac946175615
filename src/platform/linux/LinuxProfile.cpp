#include "platform/Profile.h"
#include "platform/linux/InstallLayout.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <unistd.h>

namespace mimora {

namespace {

// A folder named by an environment variable (an XDG base folder, CODEX_HOME): the
// variable when it holds an absolute path, else the default.
QString xdgFolder(const QMap<QString, QString>& env, const QString& name, const QString& fallback) {
    const QString value = env.value(name);
    return value.startsWith(QLatin1Char('/')) ? value : fallback;
}

// Ollama's Linux archive for the processor this build runs on.
QString ollamaArchiveName() {
    const QString arch = QSysInfo::buildCpuArchitecture();
    return QStringLiteral("ollama-linux-%1.tar.zst")
        .arg(arch == QLatin1String("arm64") ? QStringLiteral("arm64") : QStringLiteral("amd64"));
}

} // namespace

Profile linuxProfile(const QString& home, unsigned uid, const QMap<QString, QString>& env,
                     const QString& appDir) {
    Profile p;
    p.home = home;
    p.uid = uid;
    p.texts = linuxTexts();

    const QString dataHome = xdgFolder(env, QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    const QString stateHome = xdgFolder(env, QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    const QString configHome = xdgFolder(env, QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));

    p.dataFolder = dataHome + QStringLiteral("/Mimora");
    p.logsFolder = stateHome + QStringLiteral("/Mimora/logs");
    p.captureLog = p.logsFolder + QStringLiteral("/capture.log");
    p.captureErrorLog = p.logsFolder + QStringLiteral("/capture-error.log");
    p.helperSocket = p.dataFolder + QStringLiteral("/helper.sock");
    p.helperSocketMaxBytes = 107; // sun_path holds 108 bytes here, the last one a zero
    p.appStatusFile = p.dataFolder + QStringLiteral("/app_status.json");
    p.heartbeatFile = p.dataFolder + QStringLiteral("/heartbeat.json");
    p.briefCacheFile = p.dataFolder + QStringLiteral("/brief_cache.json");
    p.helperApp = p.dataFolder + QStringLiteral("/mimora-helper");
    p.helperExecutable = p.helperApp + QStringLiteral("/mimora-helper");
    p.backendScript = p.dataFolder + QStringLiteral("/main.py");
    p.packageMarker = p.helperApp + QStringLiteral("/.installed");
    p.installedManifest = p.dataFolder + QStringLiteral("/build_manifest.json");
    p.captureAgentFile = configHome + QStringLiteral("/systemd/user/ai.mimora.capture.service");

    p.launchctl = installLayout(appDir).supportPrograms + QStringLiteral("/mimora-launchctl");
    p.bash = QStringLiteral("/bin/bash");
    p.python3 = QStringLiteral("/usr/bin/python3");
    // No package receipts here: the script route only needs a runnable interpreter.
    p.receiptTool = QString();
    p.curl = QStringLiteral("/usr/bin/curl");
    p.unzip = QStringLiteral("/usr/bin/unzip");
    p.cp = QStringLiteral("/bin/cp");
    p.rm = QStringLiteral("/bin/rm");
    p.mkdir = QStringLiteral("/bin/mkdir");
    p.open = QStringLiteral("/usr/bin/xdg-open");
    p.which = QStringLiteral("/usr/bin/which");

    p.applicationsDestination = home + QStringLiteral("/Applications/Mimora");
    p.systemApplicationsPrefix = QStringLiteral("/usr/");
    p.userApplicationsPrefix = home + QStringLiteral("/Applications/");
    p.temporaryPrefixes = {QStringLiteral("/tmp/"),
                           QStringLiteral("/media/"),
                           QStringLiteral("/run/media/"),
                           QStringLiteral("/mnt/"),
                           home + QStringLiteral("/Downloads/"),
                           home + QStringLiteral("/Desktop/")};
    p.temporaryMarkers = {QStringLiteral("/.mount_")}; // an AppImage's own mount
    p.temporaryFolder = QStringLiteral("/tmp");

    p.obsidianAppPaths = {QStringLiteral("/usr/bin/obsidian"), QStringLiteral("/opt/Obsidian/obsidian"),
                          home + QStringLiteral("/Applications/Obsidian.AppImage")};
    p.obsidianRegistryFolders = {configHome + QStringLiteral("/obsidian"),
                                 home + QStringLiteral("/.var/app/md.obsidian.Obsidian/config/obsidian"),
                                 home + QStringLiteral("/snap/obsidian/current/.config/obsidian")};
    p.defaultVaultFolder = home + QStringLiteral("/Documents/Mimora-Wiki");

    // No application bundle here: the server is started from the executable itself.
    p.ollamaAppPaths = {};
    // Ollama's own install script, the distribution, the user's prefix, Homebrew on Linux.
    p.ollamaExecutables = {QStringLiteral("/usr/local/bin/ollama"), QStringLiteral("/usr/bin/ollama"),
                           home + QStringLiteral("/.local/bin/ollama"),
                           QStringLiteral("/home/linuxbrew/.linuxbrew/bin/ollama")};
    p.brewExecutables = {QStringLiteral("/home/linuxbrew/.linuxbrew/bin/brew"),
                         home + QStringLiteral("/.linuxbrew/bin/brew")};
    // The archive and the checksum list come from the same release, so they belong together.
    const QString release = QStringLiteral("https://github.com/ollama/ollama/releases/latest/download/");
    p.ollamaDownloadUrl = release + ollamaArchiveName();
    p.ollamaChecksumUrl = release + QStringLiteral("sha256sum.txt");
    p.ollamaInstallPrefix = home + QStringLiteral("/.local");
    p.ollamaServeArguments = {QStringLiteral("serve")};
    p.ollamaServiceFile = configHome + QStringLiteral("/systemd/user/ai.mimora.ollama.service");
    p.ollamaReadinessUrl = QStringLiteral("http://127.0.0.1:11434/api/tags");

    // Codex keeps its files in $CODEX_HOME when that is set, else in ~/.codex.
    p.codexFolder = xdgFolder(env, QStringLiteral("CODEX_HOME"), home + QStringLiteral("/.codex"));
    p.codexConfig = p.codexFolder + QStringLiteral("/config.toml");
    // Claude Code moves its whole configuration with CLAUDE_CONFIG_DIR; without it the
    // user configuration lies beside its folder, in the home itself.
    const QString claudeDir = xdgFolder(env, QStringLiteral("CLAUDE_CONFIG_DIR"), QString());
    p.claudeCodeFolder = claudeDir.isEmpty() ? home + QStringLiteral("/.claude") : claudeDir;
    p.claudeCodeSettings = p.claudeCodeFolder + QStringLiteral("/settings.json");
    p.claudeCodeConfig = (claudeDir.isEmpty() ? home : claudeDir) + QStringLiteral("/.claude.json");
    p.claudeDesktopConfig = configHome + QStringLiteral("/Claude/claude_desktop_config.json");
    p.claudeCodeExecutables = {home + QStringLiteral("/.claude/local/claude"),
                               home + QStringLiteral("/.local/bin/claude"),
                               QStringLiteral("/usr/local/bin/claude"),
                               QStringLiteral("/usr/bin/claude")};
    // Gemini CLI takes GEMINI_CLI_HOME as the home its .gemini folder lies in.
    p.geminiSettings = xdgFolder(env, QStringLiteral("GEMINI_CLI_HOME"), home) +
                       QStringLiteral("/.gemini/settings.json");
    p.geminiExecutables = {home + QStringLiteral("/.local/bin/gemini"),
                           QStringLiteral("/usr/local/bin/gemini"), QStringLiteral("/usr/bin/gemini")};
    p.settingsFile = configHome + QStringLiteral("/Mimora/Mimora.conf");
    return p;
}

Profile currentLinuxProfile(const QString& appDir) {
    const QProcessEnvironment sys = QProcessEnvironment::systemEnvironment();
    QMap<QString, QString> env;
    for (const QString& key : sys.keys())
        env.insert(key, sys.value(key));
    return linuxProfile(QDir::homePath(), static_cast<unsigned>(getuid()), env, appDir);
}

} // namespace mimora
