/*
 * Checks the user-facing texts carried in a Profile. The Linux texts must be non-empty, free of
 * macOS-only words, and use the same %N placeholders as the macOS texts, entry by entry. The macOS
 * texts must keep their exact wording. Entries are paired by index, so all() must list both sets
 * in the same order and length.
 */
#include "platform/Profile.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace mimora;

TEST(ProfileTexts, LinuxWordsNameNothingLinuxDoesNotHave) {
    const ProfileTexts& linux = linuxProfile("/home/ana", 1000, {}, "/opt/mimora").texts;
    // The word boundaries on Mac and Terminal stop longer words that contain them from matching;
    // the last two phrases catch wording about automatic capture.
    const QRegularExpression macOnly(
        R"(\bMac\b|macOS|System Settings|Privacy & Security|Finder|\bTerminal\b|\.app\b|LaunchAgent|DMG|)"
        R"(disk image|Applications folder|app bundle|menu bar|captured going forward|captured automatically)");
    for (const QString& text : linux.all()) {
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(macOnly.match(text).hasMatch()) << text.toStdString();
    }
    // The same placeholders as the product's words, so callers fill both alike.
    const ProfileTexts& mac = macosProfile("/Users/ana", 501).texts;
    const QRegularExpression placeholder(R"(%\d)");
    // Indexing linux.all() with the macOS index assumes both lists have the same size; a shorter
    // Linux list would be read out of range.
    for (qsizetype i = 0; i < mac.all().size(); ++i) {
        QStringList a, b;
        for (auto it = placeholder.globalMatch(mac.all()[i]); it.hasNext();)
            a << it.next().captured();
        for (auto it = placeholder.globalMatch(linux.all()[i]); it.hasNext();)
            b << it.next().captured();
        // Sorting compares placeholders as a multiset: their order in the sentence may differ, but
        // a missing or extra %N still fails.
        a.sort();
        b.sort();
        EXPECT_EQ(a, b) << mac.all()[i].toStdString();
    }
}

TEST(ProfileTexts, MacosKeepsTheProductsWords) {
    const ProfileTexts& t = macosProfile("/Users/ana", 501).texts;
    EXPECT_EQ(t.accessibilitySteps.value(0), "Open System Settings → Privacy & Security → Accessibility");
    EXPECT_EQ(t.importIntro, "Bring in past conversations from ChatGPT, Claude, Gemini, and Codex. Perplexity is "
                             "captured going forward.");
    // arg fills %1, so the check covers the text around the placeholder as well.
    EXPECT_EQ(t.removeFailed.arg("E"), "Could not remove the existing copy in Applications:\n\nE\n\nDrag Mimora to "
                                       "Applications manually from Finder.");
    // Two arguments fill %1 and %2; the path ends up inside quotes in the command shown.
    EXPECT_EQ(t.uninstallCopyFailed.arg("E", "/B/uninstall.command"),
              "Mimora could not copy the uninstall script to a temporary location:\n\nE\n\nWorkaround: open Terminal "
              "yourself and run:\n  bash \"/B/uninstall.command\"");
    EXPECT_EQ(t.installerMissing, "bootstrap.sh not found in app bundle.\nPlease reinstall Mimora.");
}
