#pragma once

#include <QString>
#include <QStringList>

namespace mimora {

// The interface's words that name something of the system (its settings, file manager,
// terminal, applications folder, service manager) or say what capture can do on it. Each
// profile has one table: the macOS one in the product's own words, letter for letter,
// the Linux one with the Linux facts in the same tone. `%1`, `%2` are filled in by the
// caller.
struct ProfileTexts {
    // First run.
    QString setupExplanation; // under the first install's heading
    QString privateFeature;
    QString captureFeature;
    QString accessibilityIntro;
    QStringList accessibilitySteps;
    QString accessibilityButton;
    QString accessibilitySettingsMissing; // when the button finds no settings; may be empty
    QString installerMissing;

    // Capture alerts.
    QString accessibilityAlertTitle;
    QString accessibilityAlertText;
    QString accessibilityAlertHint;
    QString recoveryPanelText; // %1: the app
    // The chat sites read from a page in a browser, and their chips' words where a desktop
    // app's would mislead: no page of the site open, or an open page that cannot be read
    // (the panel then gives the helper's reason). None where every app is a desktop app.
    QStringList browserChatSites;
    QString chipNoPage;
    QString chipUnreadable;
    QString unreadablePanelTitle; // %1: the site

    // Import screen.
    QString importIntro;
    QString codexInstructions;
    QString perplexityComingSoon;
    QString geminiImportHint;
    QString sessionsCounted; // after the number of sessions in the header

    // Relocation.
    QString moveTitle;
    QString moveText;
    QString moveButton;
    QString replaceText;
    QString removeFailed; // %1: the error
    QString copyFailed;   // %1: the error
    QString launchFailed;

    // Uninstall.
    QString uninstallText;
    QString uninstallerMissing;
    QString uninstallCopyFailed; // %1: the error, %2: the script
    QString terminalFailedTitle;
    QString terminalFailedText; // %1: the script
    QString terminalsTried;     // %1: the terminals tried, or that none was found
    QString uninstallWithoutTerminal; // the failure alert's button that runs it without one
    QString uninstalledTitle;         // after that run; its text is the script's output
    QString uninstallFailedTitle;
    QString uninstallFailedText; // %1: the script's output, %2: the script

    // Local AI.
    QString ollamaDownloading;  // the progress text while Ollama itself downloads
    QString localAiDescription; // the card's offer before anything is set up
    // Obsidian.
    QString obsidianMissing; // when "Open" finds no Obsidian

    // Every text above, for checks over the whole table.
    QStringList all() const {
        return QStringList{setupExplanation, privateFeature, captureFeature, accessibilityIntro,
                           accessibilityButton, accessibilitySettingsMissing, installerMissing,
                           accessibilityAlertTitle, accessibilityAlertText, accessibilityAlertHint,
                           recoveryPanelText, chipNoPage, chipUnreadable, unreadablePanelTitle, importIntro, codexInstructions, perplexityComingSoon,
                           geminiImportHint, sessionsCounted, terminalsTried, uninstallWithoutTerminal, uninstalledTitle,
                           uninstallFailedTitle, uninstallFailedText,
                           moveTitle, moveText, moveButton, replaceText, removeFailed, copyFailed,
                           launchFailed, uninstallText, uninstallerMissing, uninstallCopyFailed,
                           terminalFailedTitle, terminalFailedText,
                           ollamaDownloading, localAiDescription, obsidianMissing} +
               accessibilitySteps;
    }
};

const ProfileTexts& macosTexts();
const ProfileTexts& linuxTexts();

} // namespace mimora
