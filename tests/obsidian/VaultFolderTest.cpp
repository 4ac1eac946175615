#include "obsidian/ObsidianLinks.h"
#include "obsidian/VaultFolder.h"
#include "support/TempHome.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::TempHome;

TEST(VaultFolder, ChosenFolderRules) {
    TempHome home;
    const QString h = home.path();
    QDir().mkpath(h + "/Documents/Mimora-Wiki/Mimora-Wiki");
    QDir().mkpath(h + "/Documents/Vault/.obsidian");
    QDir().mkpath(h + "/Documents/Outer/Notes/.obsidian");
    QDir().mkpath(h + "/Documents/Outer/.hidden/.obsidian");
    QDir().mkpath(h + "/Documents/Empty");
    QDir().mkpath(h + "/Documents/Spaced ünï/.obsidian");

    // Choosing the inner Mimora-Wiki inside a Mimora-Wiki folder gives the outer folder.
    EXPECT_EQ(vaultFolderForChoice(h + "/Documents/Mimora-Wiki/Mimora-Wiki"), h + "/Documents/Mimora-Wiki");
    EXPECT_EQ(vaultFolderForChoice(h + "/Documents/Vault/"), h + "/Documents/Vault");
    // Outer has no .obsidian of its own, so its child Notes, which has one, is used, while the
    // hidden child is passed over.
    EXPECT_EQ(vaultFolderForChoice(h + "/Documents/Outer"), h + "/Documents/Outer/Notes");
    EXPECT_EQ(vaultFolderForChoice(h + "/Documents/Empty"), h + "/Documents/Empty");
    EXPECT_EQ(vaultFolderForChoice(h + "/Documents/Spaced ünï"), h + "/Documents/Spaced ünï");
    // A folder that does not exist comes back unchanged.
    EXPECT_EQ(vaultFolderForChoice(h + "/Documents/Gone"), h + "/Documents/Gone");

    // Only under Documents is a Mimora-Wiki folder nested inside itself.
    EXPECT_EQ(defaultVaultFolderFor(h + "/Documents/Mimora-Wiki"), h + "/Documents/Mimora-Wiki/Mimora-Wiki");
    EXPECT_EQ(defaultVaultFolderFor(h + "/Elsewhere/Mimora-Wiki"), h + "/Elsewhere/Mimora-Wiki");
    EXPECT_EQ(vaultName("/a/My Vault/"), "My Vault");
}

TEST(ObsidianLinks, ValuesArePercentEncodedWhole) {
    EXPECT_EQ(vaultOpenUrl("0123456789ABCDEF"), "obsidian://open?vault=0123456789ABCDEF");
    // The slash and every reserved character are encoded, and ü becomes its UTF-8 bytes.
    EXPECT_EQ(noteOpenUrl("My Vault", "Claude/Plan & ü?#"),
              "obsidian://open?vault=My%20Vault&file=Claude%2FPlan%20%26%20%C3%BC%3F%23");
}
