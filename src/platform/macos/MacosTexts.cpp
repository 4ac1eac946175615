/*
 * Builds the macOS wording for setup, the accessibility permission, capture status chips, import,
 * moving the app into Applications, uninstalling, the local model download and a missing notes
 * app. It returns all of it as one shared read-only ProfileTexts. The object is filled on the
 * first call by an immediately invoked lambda that initialises a function-local static, which C++
 * runs once even with concurrent callers. Every later call returns a reference to that same
 * object. Texts holding %1 or %2 are QString::arg-style templates and must keep their markers when
 * reworded.
 */
#include "platform/ProfileTexts.h"

namespace mimora {

const ProfileTexts& macosTexts() {
    // The lambda fills a local ProfileTexts field by field and returns it, so any field it does
    // not set keeps ProfileTexts' default value.
    static const ProfileTexts texts = [] {
        ProfileTexts t;
        t.setupExplanation = QStringLiteral(
            "Mimora installs a small local helper that runs quietly in the background, captures your AI "
            "conversations as you work, and keeps everything private on your Mac.");
        t.privateFeature = QStringLiteral("Private on your Mac - no cloud sync");
        t.captureFeature = QStringLiteral("Captures Claude, ChatGPT, Codex, Gemini, and Perplexity");
        // Shown before accessibilitySteps. Those steps are kept in the order a user walks through
        // System Settings, so a new step goes where it happens in that walk.
        t.accessibilityIntro =
            QStringLiteral("One more step — grant Accessibility access so Mimora can read your AI apps.");
        t.accessibilitySteps = {
            QStringLiteral("Open System Settings → Privacy & Security → Accessibility"),
            QStringLiteral("Find Mimora in the list. If it is missing, click + and choose Mimora from Applications."),
            QStringLiteral("Toggle on Mimora Helper if macOS lists the helper separately."),
            QStringLiteral("If Claude or Codex was open during setup, quit and reopen it before using mimo: commands."),
        };
        t.accessibilityButton = QStringLiteral("Open System Settings");
        // A \n gives a hard line break here. Several texts below use \n\n to separate paragraphs.
        t.installerMissing = QStringLiteral("bootstrap.sh not found in app bundle.\nPlease reinstall Mimora.");

        t.accessibilityAlertTitle = QStringLiteral("Accessibility permission required");
        t.accessibilityAlertText = QStringLiteral(
            "macOS is blocking Mimora Helper. Add the exact helper app in Accessibility, then click Restart.");
        t.accessibilityAlertHint =
            QStringLiteral("If you see duplicate Mimora entries, remove them and add Mimora Helper.app again.");
        // Has one %1 marker, placed where the app's name reads in the sentence.
        t.recoveryPanelText = QStringLiteral(
            "Mimora can see that %1 is open, but macOS is not returning readable text to the capture helper right now.");
        // Every chat app is a desktop app here: its chips keep the desktop words.
        t.chipNoPage = QStringLiteral("off");
        t.chipUnreadable = QStringLiteral("needs refresh");
        // Its %1 comes before the same words chipUnreadable shows, so the panel title and the chip
        // agree.
        t.unreadablePanelTitle = QStringLiteral("%1 needs refresh");

        t.importIntro = QStringLiteral("Bring in past conversations from ChatGPT, Claude, Gemini, and Codex. "
                                       "Perplexity is captured going forward.");
        t.codexInstructions =
            QStringLiteral("Auto-import from this Mac, or choose a Codex ZIP/folder from another Mac.");
        t.perplexityComingSoon = QStringLiteral(
            "Perplexity import coming soon. New Perplexity chats are captured automatically while the app is open.");
        t.geminiImportHint = QStringLiteral("Google Takeout → My Activity, not Gemini → Gemini Apps → JSON format");
        // Starts with a space, so it reads straight on from whatever text is put in front of it.
        t.sessionsCounted = QStringLiteral(" sessions captured");

        t.moveTitle = QStringLiteral("Move Mimora to Applications?");
        t.moveText = QStringLiteral(
            "Mimora works best when it's installed in your Applications folder.\n\nRight now it's running from a "
            "temporary location. If you eject the disk image or empty your Downloads folder, the app will stop "
            "working — even though your captured AI conversation memory will be preserved.\n\nWould you like to "
            "move it to Applications now?");
        t.moveButton = QStringLiteral("Move to Applications");
        t.replaceText =
            QStringLiteral("A copy of Mimora already exists in your Applications folder. Replace it with this one?");
        // removeFailed and copyFailed put their one %1 marker in a paragraph of its own and end
        // with the same Finder fallback. launchFailed has no marker.
        t.removeFailed = QStringLiteral("Could not remove the existing copy in Applications:\n\n%1\n\nDrag Mimora to "
                                        "Applications manually from Finder.");
        t.copyFailed = QStringLiteral(
            "Could not copy Mimora to Applications:\n\n%1\n\nDrag Mimora to Applications manually from Finder.");
        t.launchFailed = QStringLiteral("Mimora was copied to Applications, but the new copy could not be launched "
                                        "automatically. Open it from your Applications folder.");

        // Paragraphs are split by \n\n, and the list items are indented with two spaces and a
        // bullet character.
        t.uninstallText = QStringLiteral(
            "If you are updating Mimora, cancel this and install the new version over the old one. Full uninstall + "
            "reinstall may require re-adding Mimora Helper in Accessibility.\n\nThis will remove Mimora from your "
            "Mac:\n\n  • The menu bar app and its bundled helper\n  • The capture daemon (LaunchAgent)\n  • MCP "
            "registrations in Claude Desktop, Codex, and Claude Code / Cowork\n\nYour captured AI conversation memory "
            "will be preserved by default. A separate prompt in the Terminal window will ask before any data is "
            "deleted.");
        t.uninstallerMissing = QStringLiteral(
            "Mimora could not locate its bundled uninstall.command. This usually means the app bundle is corrupted "
            "or was modified after install. Re-download the latest Mimora DMG and run the Uninstall Mimora.app "
            "inside it.");
        // Takes two markers, %1 then %2. The %2 is wrapped in double quotes after bash, so a value
        // with spaces stays one shell argument.
        t.uninstallCopyFailed = QStringLiteral(
            "Mimora could not copy the uninstall script to a temporary location:\n\n%1\n\nWorkaround: open Terminal "
            "yourself and run:\n  bash \"%2\"");
        t.terminalFailedTitle = QStringLiteral("Could not open Terminal");
        // Same quoted bash workaround as uninstallCopyFailed, but here the quoted value is %1, the
        // only marker.
        t.terminalFailedText = QStringLiteral("Mimora could not open the uninstaller in Terminal. Workaround: open "
                                              "Terminal yourself and run:\n\n  bash \"%1\"");
        t.terminalsTried = QStringLiteral("Tried: %1.");
        t.uninstallWithoutTerminal = QStringLiteral("Uninstall in the Background");
        t.uninstalledTitle = QStringLiteral("Mimora's helper is uninstalled");
        t.uninstallFailedTitle = QStringLiteral("The uninstaller did not finish");
        // Only a frame: %1 stands alone as the first paragraph, and %2 is the quoted bash
        // argument.
        t.uninstallFailedText = QStringLiteral("%1\n\nWorkaround: open Terminal yourself and run:\n\n  bash \"%2\"");
        t.ollamaDownloading = QStringLiteral("Downloading Ollama (~60MB)…");
        t.localAiDescription = QStringLiteral(
            "Installs Ollama plus two local models (~2.3 GB total) for semantic search, smart Obsidian titles, "
            "summaries, and Memory Brief labels. Everything runs on your Mac.");
        t.obsidianMissing = QStringLiteral("Couldn't find Obsidian.app");
        // Moved into the static. It cannot change afterwards, because callers only ever get a
        // const reference.
        return t;
    }();
    return texts;
}

} // namespace mimora
