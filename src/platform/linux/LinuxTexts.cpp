/*
 * Builds the Linux wording for the app's user-facing texts once per process and hands it out by
 * const reference. A function-local static is filled field by field inside an immediately invoked
 * lambda. C++ runs that initialisation exactly once, even with concurrent first calls, and every
 * later call returns the same object. Fields not set here keep whatever defaults ProfileTexts
 * gives them. Texts containing %1 or %2 are templates in QString::arg style, so their markers must
 * be filled in before they are shown.
 */
#include "platform/ProfileTexts.h"

namespace mimora {

// The same texts with the Linux facts: this computer, the desktop's settings and its
// assistive technologies, the file manager, a terminal, ~/Applications, the user service.
// Capture covers every tracked app here too: the agents through their session files, the
// chat apps and sites through the accessibility bus, which the first run's accessibility
// step asks the user to turn on.
const ProfileTexts& linuxTexts() {
    // The lambda runs only on the first call to linuxTexts. The local ProfileTexts it returns
    // becomes the static, so no field changes after that.
    static const ProfileTexts texts = [] {
        ProfileTexts t;
        t.setupExplanation = QStringLiteral(
            "Mimora installs a small local helper that runs quietly in the background, captures your AI "
            "conversations as you work, and keeps everything private on this computer.");
        t.privateFeature = QStringLiteral("Private on this computer - no cloud sync");
        t.captureFeature = QStringLiteral("Captures Claude, ChatGPT, Codex, Gemini, and Perplexity");
        // Shown ahead of accessibilitySteps, explaining why the steps are needed.
        t.accessibilityIntro = QStringLiteral(
            "One more step — turn on the desktop's assistive technologies, which live capture of chat windows needs.");
        // The order of these entries matters: accessibilitySettingsMissing sends the user to "the
        // command in step 2", so the gsettings command must stay as the second entry.
        t.accessibilitySteps = {
            QStringLiteral("Open the desktop's accessibility settings (in GNOME and KDE: Settings → "
                           "Accessibility)."),
            QStringLiteral("Turn on assistive technologies there. Without such a switch, run in a terminal: "
                           "gsettings set org.gnome.desktop.interface toolkit-accessibility true"),
            QStringLiteral("Log out and back in, so running apps share their windows."),
            QStringLiteral("If Claude or Codex was open during setup, quit and reopen it before using mimo: commands."),
        };
        // The label of the button on the accessibility step; accessibilitySettingsMissing below is
        // the text for a desktop with no such settings.
        t.accessibilityButton = QStringLiteral("Open Accessibility Settings");
        t.accessibilitySettingsMissing = QStringLiteral(
            "No accessibility settings were found on this desktop. Look for Accessibility in its settings, or use "
            "the command in step 2.");
        // The embedded \n splits the message into two lines; the script name is given literally.
        t.installerMissing = QStringLiteral("bootstrap.sh not found beside Mimora.\nPlease reinstall Mimora.");

        t.accessibilityAlertTitle = QStringLiteral("Assistive technologies are off");
        // Pairs with accessibilityAlertTitle and ends by pointing at a Restart action; the hint
        // below adds that apps started before the switch was flipped need reopening.
        t.accessibilityAlertText = QStringLiteral(
            "The desktop is not sharing app windows with Mimora Helper. Turn on assistive technologies, then click "
            "Restart.");
        t.accessibilityAlertHint =
            QStringLiteral("Apps that were open before the switch was turned on need to be restarted.");
        // %1 takes the name of the app that is open, for example "Claude is open" once filled in.
        t.recoveryPanelText = QStringLiteral("Mimora can see that %1 is open, but the desktop is not returning readable "
                                             "text to the capture helper right now.");

        // The sites whose chat pages are read through the accessibility bus, as the notes above
        // the function describe.
        t.browserChatSites = {QStringLiteral("Claude"), QStringLiteral("ChatGPT"), QStringLiteral("Gemini"),
                              QStringLiteral("Perplexity")};
        t.chipNoPage = QStringLiteral("no page");
        t.chipUnreadable = QStringLiteral("unreadable");
        // %1 takes the site's name, giving for example "Gemini's page can't be read".
        t.unreadablePanelTitle = QStringLiteral("%1's page can't be read");

        t.importIntro = QStringLiteral("Bring in past conversations from ChatGPT, Claude, Gemini, and Codex.");
        t.codexInstructions = QStringLiteral(
            "Auto-import from this computer, or choose a Codex ZIP/folder from another computer.");
        t.perplexityComingSoon = QStringLiteral(
            "Perplexity import coming soon. New Perplexity chats in Firefox or Chromium are captured while the page is "
            "open.");
        // Uses typographic quotes and an arrow character; QStringLiteral keeps them as the exact
        // Unicode text.
        t.geminiImportHint = QStringLiteral("Google Takeout → select only “My Activity”, then its “Gemini Apps” "
                                            "activity, in JSON format");
        // Starts with a space because it is appended after a number: 12 followed by this text
        // reads "12 sessions in memory".
        t.sessionsCounted = QStringLiteral(" sessions in memory");

        // The title, body and button of the offer to move the app out of a temporary location.
        // replaceText, removeFailed, copyFailed and launchFailed cover the later outcomes of that
        // move.
        t.moveTitle = QStringLiteral("Move Mimora to ~/Applications?");
        t.moveText = QStringLiteral(
            "Mimora works best when it's installed in ~/Applications.\n\nRight now it's running from a temporary "
            "location. If you unmount the AppImage or drive or empty your Downloads folder, the app will stop "
            "working — even though your captured AI conversation memory will be preserved.\n\nWould you like to "
            "move it to ~/Applications now?");
        t.moveButton = QStringLiteral("Move to ~/Applications");
        t.replaceText = QStringLiteral("A copy of Mimora already exists in ~/Applications. Replace it with this one?");
        // %1 takes the error detail. The blank lines around it set the detail apart from the
        // advice to copy the app by hand.
        t.removeFailed = QStringLiteral("Could not remove the existing copy in ~/Applications:\n\n%1\n\nCopy Mimora "
                                        "to ~/Applications yourself with the file manager.");
        // Same layout as removeFailed: %1 is the copy error, followed by the manual fallback.
        t.copyFailed = QStringLiteral("Could not copy Mimora to ~/Applications:\n\n%1\n\nCopy Mimora to "
                                      "~/Applications yourself with the file manager.");
        t.launchFailed = QStringLiteral("Mimora was copied to ~/Applications, but the new copy could not be launched "
                                        "automatically. Open it from ~/Applications.");

        // The bullets are built from \n, two leading spaces and a bullet character, so the list
        // lines up in a plain message box.
        t.uninstallText = QStringLiteral(
            "If you are updating Mimora, cancel this and install the new version over the old one.\n\nThis will "
            "remove from this computer:\n\n  • Mimora's capture helper and its service (systemd user service)\n"
            "  • The service that starts Ollama for Local AI (Ollama and its models stay)\n  • MCP registrations in Codex, Claude Code, Claude Desktop and Gemini CLI\n  • Mimora's settings\n\n"
            "The Mimora application itself is left for you to delete. Your captured AI conversation memory will be "
            "preserved by default. A separate prompt in the terminal window will ask before any data is deleted.");
        t.uninstallerMissing = QStringLiteral(
            "Mimora could not locate its bundled uninstall.command. This usually means Mimora's folder is damaged or "
            "was modified after install. Download the latest Mimora again and run its uninstall.command with bash.");
        // %1 takes the copy error and %2 the script path. The path sits inside quotes so a path
        // with spaces still reaches bash as one argument.
        t.uninstallCopyFailed = QStringLiteral(
            "Mimora could not copy the uninstall script to a temporary location:\n\n%1\n\nWorkaround: open a "
            "terminal yourself and run:\n  bash \"%2\"");
        t.terminalFailedTitle = QStringLiteral("Could not open a terminal");
        // %1 is the script path, quoted for bash as in uninstallCopyFailed. The background option
        // matches the uninstallWithoutTerminal button label.
        t.terminalFailedText = QStringLiteral(
            "Mimora could not start a terminal to run the uninstaller.\n\nMimora can run it in the background: your "
            "captured memory and logs are then kept. Or open a terminal yourself and run:\n\n  bash \"%1\"");
        // %1 takes the list of terminal programs that were tried.
        t.terminalsTried = QStringLiteral("Terminals tried: %1.");
        t.uninstallWithoutTerminal = QStringLiteral("Uninstall in the Background");
        t.uninstalledTitle = QStringLiteral("Mimora's helper is uninstalled");
        t.uninstallFailedTitle = QStringLiteral("The uninstaller did not finish");
        // %1 takes the failure detail and %2 the script path.
        t.uninstallFailedText = QStringLiteral("%1\n\nWorkaround: open a terminal yourself and run:\n\n  bash \"%2\"");
        // Ollama's Linux archive carries its GPU libraries: far more than the 60 MB of the
        // macOS download, and the models no longer make up the whole total.
        t.ollamaDownloading = QStringLiteral("Downloading Ollama (over 1 GB)…");
        // The quoted size counts only the models; the over-1-GB download total in
        // ollamaDownloading is stated separately.
        t.localAiDescription = QStringLiteral(
            "Installs Ollama plus two local models (~2.3 GB of models) for semantic search, smart Obsidian "
            "titles, summaries, and Memory Brief labels. Everything runs on this computer.");
        t.obsidianMissing = QStringLiteral("Couldn't find Obsidian");
        // Returned by value into the static; from here on the object is only read.
        return t;
    }();
    return texts;
}

} // namespace mimora
