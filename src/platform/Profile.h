#pragma once

#include "ProfileTexts.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace mimora {

// Every home-relative path and every outside executable the application uses. Two
// profiles exist: macOS (the product's native layout) and Linux (the XDG mapping).
// Feature code takes paths from here and never builds them from the home folder itself.
struct Profile {
    QString home;
    unsigned uid = 0;

    // Back-end data and logs.
    QString dataFolder;
    QString logsFolder;
    QString captureLog;
    QString captureErrorLog;
    QString helperSocket;
    int helperSocketMaxBytes = 0; // the longest socket path the system can connect to
    QString appStatusFile;
    QString heartbeatFile;
    QString briefCacheFile;
    QString helperApp;        // what "reveal the helper" shows
    QString helperExecutable; // the command-line entry of the installed helper
    QString backendScript;    // the script entry, run by `python3`
    QString packageMarker;    // written last by the installer
    QString installedManifest;
    QString captureAgentFile; // the capture service's definition (plist or unit file)

    // Outside executables.
    QString launchctl;
    QString bash;
    QString python3;
    QString receiptTool; // empty where no package receipts exist
    QString curl;
    QString unzip;
    QString cp;
    QString rm;
    QString mkdir;
    QString open;
    QString which;

    // Relocation.
    QString applicationsDestination;
    QString systemApplicationsPrefix;
    QString userApplicationsPrefix;
    QStringList temporaryPrefixes; // a path starting with one of these will not last
    QStringList temporaryMarkers;  // a path containing one of these will not last
    QString temporaryFolder;       // where hand-over scripts and downloads are made

    // Obsidian.
    QStringList obsidianAppPaths;
    QStringList obsidianRegistryFolders; // first one is where a new registry is written
    QString defaultVaultFolder;

    // Local AI.
    QStringList ollamaAppPaths;
    QStringList ollamaExecutables;
    QStringList brewExecutables;
    // Where Ollama's own download and the checksums it publishes beside it are fetched;
    // the archive is unpacked into `ollamaInstallPrefix`.
    QString ollamaDownloadUrl;
    QString ollamaChecksumUrl;
    QString ollamaInstallPrefix;
    // Arguments that start Ollama's server from its executable, in the background; empty
    // where the server is started as an application or a Homebrew service instead.
    QStringList ollamaServeArguments;
    // The user service that starts the server of an Ollama that Mimora or Homebrew installed,
    // at every login; empty where the system starts Ollama by itself.
    QString ollamaServiceFile;
    // Ollama's model list on this machine: its answer tells that the server is ready.
    QString ollamaReadinessUrl;

    // Codex: its folder (its sessions are written below it) and its configuration.
    QString codexFolder;
    QString codexConfig;

    // Claude Code's folder (its projects' sessions and its settings.json, where the tool
    // permissions are), its user configuration (its MCP servers among much else), and
    // Claude Desktop's configuration, which exists only where Claude Desktop has run.
    QString claudeCodeFolder;
    QString claudeCodeSettings;
    QString claudeCodeConfig;
    QString claudeDesktopConfig;
    // Where Claude Code's command may be installed; PATH is searched too.
    QStringList claudeCodeExecutables;

    // Gemini CLI's user settings (its MCP servers among them) and where its command may be
    // installed; PATH is searched too.
    QString geminiSettings;
    QStringList geminiExecutables;

    // Application settings file; empty where the system keeps user defaults itself.
    QString settingsFile;

    // The interface's words about the system.
    ProfileTexts texts;
};

// The macOS layout: the product's own paths and tool locations, letter for letter.
Profile macosProfile(const QString& home, unsigned uid);

// The Linux layout. `env` supplies the XDG variables (unset or empty ones fall back to
// their defaults); `appDir` is the folder the application's executables live in.
Profile linuxProfile(const QString& home, unsigned uid, const QMap<QString, QString>& env,
                     const QString& appDir);

// The Linux profile of the running process: its HOME, uid, environment and folder.
Profile currentLinuxProfile(const QString& appDir);

} // namespace mimora
