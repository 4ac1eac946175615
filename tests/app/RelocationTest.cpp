/*
 * Checks the relocation rules and the move to ~/Applications. The pure rules are tested with fixed
 * profiles: whether a path counts as temporary, and whether a folder is a package of its own. The
 * move flow runs through MoveEnv, which wires a Relocation to a temporary home, a fake bundle,
 * scripted dialogs, a recording workspace and a deterministic dispatcher, and counts quit
 * requests. Offers are only queued on the dispatcher, so no dialog appears until the test runs it.
 * The copy tests check where symlinks lead and that permissions travel with the copy.
 */
#include "app/Relocation.h"
#include "platform/linux/LinuxBundle.h"
#include "support/DeterministicDispatcher.h"
#include "support/FakeSeams.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;

// On the macOS layout, /Applications, ~/Applications and Documents count as lasting places.
// Mounted volumes, translocation folders, Downloads and Desktop count as temporary, and an empty
// path does not.
TEST(Relocation, TemporaryLocationsOnBothLayouts) {
    const Profile mac = macosProfile("/Users/ana", 501);
    const std::vector<std::pair<QString, bool>> macCases = {
        {"/Applications/Mimora.app", false},
        {"/Users/ana/Applications/Mimora.app", false},
        {"/Volumes/Mimora/Mimora.app", true},
        {"/private/var/folders/x/AppTranslocation/ABC/d/Mimora.app", true},
        {"/Users/ana/Downloads/Mimora.app", true},
        {"/Users/ana/Desktop/Mimora.app", true},
        {"/Users/ana/Documents/Mimora.app", false},
        {"", false},
    };
    for (const auto& [path, temporary] : macCases)
        EXPECT_EQ(isRunningFromTemporaryLocation(path, mac), temporary) << path.toStdString();

    // On Linux, an AppImage mount under /tmp/.mount_, removable media under /media or /run/media,
    // Downloads and Desktop are temporary. An installed folder and a build tree under the home are
    // not.
    const Profile linux = linuxProfile("/home/ana", 1000, {}, "/opt/mimora/bin");
    const std::vector<std::pair<QString, bool>> linuxCases = {
        {"/home/ana/Applications/Mimora", false},
        {"/usr/lib/mimora", false},
        {"/tmp/.mount_MimoraXy12/usr/bin", true},
        {"/home/ana/Downloads/Mimora.AppImage", true},
        {"/media/ana/USB/Mimora", true},
        {"/run/media/ana/USB/Mimora", true},
        {"/home/ana/Desktop/mimora", true},
        {"/home/ana/src/mimora/build/bin", false},
    };
    for (const auto& [path, temporary] : linuxCases)
        EXPECT_EQ(isRunningFromTemporaryLocation(path, linux), temporary) << path.toStdString();
}

namespace {

// Members are initialised in declaration order, so home must come before profile and exe, and
// relocation must come last because it is given references to all the others. The quit callback
// only counts calls, so tests can see whether Mimora would have quit.
struct MoveEnv {
    TempHome home;
    Profile profile = home.linuxProfile();
    ManualClock clock;
    DeterministicDispatcher dispatcher{clock};
    FakeBundle bundle;
    ScriptedDialogs dialogs;
    RecordingWorkspace workspace;
    int quits = 0;
    // The executable sits inside the bundle folder set in the constructor, so a move copies it
    // along.
    QString exe = home.write("Downloads/Mimora/bin/mimora", "#!/bin/sh\n");
    Relocation relocation{profile, bundle, dialogs, workspace, dispatcher, exe, [this] { ++quits; }};

    MoveEnv() {
        // The owner execute bit is set here so the move test can check that the copy keeps it.
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        bundle.path = home.path() + "/Downloads/Mimora";
        home.write("Downloads/Mimora/resources/bootstrap.sh", "echo hi\n");
    }
};

} // namespace

TEST(Relocation, OfferIsQueuedAndAnsweredByTheUser) {
    MoveEnv env;
    // A bundle under Downloads is reported as needing relocation, but the offer itself is only
    // queued.
    EXPECT_TRUE(env.relocation.checkRelocation());
    EXPECT_TRUE(env.dialogs.alerts.empty()); // it comes after the rest of start-up
    env.dialogs.alertAnswers = {2};          // Don't Move
    env.dispatcher.runMain();
    ASSERT_EQ(env.dialogs.alerts.size(), 1u);
    // Button indices follow this order: answer 0 moves, 1 quits and 2 keeps running from here.
    EXPECT_EQ(env.dialogs.alerts[0].buttons, QStringList({"Move to ~/Applications", "Quit", "Don't Move"}));
    EXPECT_FALSE(QFileInfo::exists(env.profile.applicationsDestination));
    EXPECT_EQ(env.quits, 0);

    env.dialogs.alertAnswers = {1}; // Quit
    // Called directly instead of through the dispatcher, the prompt is shown at once and the
    // answer takes effect at once.
    env.relocation.showMoveToApplicationsPrompt();
    EXPECT_EQ(env.quits, 1);
}

// Only a named folder inside Downloads, or the AppImage file, is a package of its own. Downloads
// itself (with or without a trailing slash), Desktop, the home, /tmp, /media, / and an empty path
// are not.
TEST(Relocation, OnlyAPackageInAFolderOfItsOwnIsOffered) {
    // A home under /tmp, as in a fresh trial account: every folder of it "will not last".
    const Profile p = linuxProfile("/tmp/trial", 1000, {}, "/opt/mimora/bin");
    const std::vector<std::pair<QString, bool>> cases = {
        {"/tmp/trial/Downloads/mimora-1.0", true},
        {"/tmp/trial/Downloads/Mimora.AppImage", true},
        {"/tmp/trial/Downloads", false}, // bin/ and share/ unpacked straight into Downloads
        {"/tmp/trial/Downloads/", false},
        {"/tmp/trial/Desktop", false},
        {"/tmp/trial", false},
        {"/tmp", false},
        {"/media", false},
        {"/", false},
        {"", false},
    };
    for (const auto& [path, own] : cases)
        EXPECT_EQ(isPackageFolderOfItsOwn(path, p), own) << path.toStdString();

    TempHome home;
    Profile profile = home.linuxProfile();
    // Downloads/ is made a temporary prefix, so the only thing that keeps the flat bundle from
    // being offered is that its path is Downloads itself.
    profile.temporaryPrefixes << home.path() + "/Downloads/";
    ManualClock clock;
    DeterministicDispatcher dispatcher{clock};
    FakeBundle bundle;
    bundle.path = home.path() + "/Downloads";
    ScriptedDialogs dialogs;
    RecordingWorkspace workspace;
    Relocation flat{profile, bundle, dialogs, workspace, dispatcher, home.path() + "/Downloads/bin/mimora", [] {}};
    EXPECT_FALSE(flat.checkRelocation());
    // Draining runs anything that was queued, which proves that no offer was queued at all.
    dispatcher.drain();
    EXPECT_TRUE(dialogs.alerts.empty());
}

// The three links cover a relative link, an absolute link inside the package and an absolute link
// outside it. After the copy, the first two must lead into dest, and the outside link keeps its
// target.
TEST(Relocation, CopiedLinksStillLeadInsideTheCopy) {
    TempHome home;
    const QString source = home.path() + "/Downloads/Mimora";
    home.write("Downloads/Mimora/lib/libmimora.so.1.0", "elf");
    home.write("outside/shared.txt", "x");
    QDir().mkpath(source + "/bin");
    ASSERT_TRUE(QFile::link("libmimora.so.1.0", source + "/lib/libmimora.so.1"));       // relative
    ASSERT_TRUE(QFile::link(source + "/lib/libmimora.so.1.0", source + "/bin/lib.so")); // absolute, inside
    ASSERT_TRUE(QFile::link(home.path() + "/outside/shared.txt", source + "/shared"));  // absolute, outside
    const QString dest = home.path() + "/Applications/Mimora";
    ASSERT_EQ(copyRecursively(source, dest), "");
    // The source is removed so that any copied link still depending on it would break.
    QDir(source).removeRecursively(); // the temporary place goes away

    EXPECT_EQ(QFileInfo(dest + "/lib/libmimora.so.1").symLinkTarget(), dest + "/lib/libmimora.so.1.0");
    EXPECT_EQ(QFileInfo(dest + "/bin/lib.so").symLinkTarget(), dest + "/lib/libmimora.so.1.0");
    // exists() follows the link, so its target must really be present in the copy.
    EXPECT_TRUE(QFileInfo(dest + "/bin/lib.so").exists());
    EXPECT_EQ(QFileInfo(dest + "/shared").symLinkTarget(), home.path() + "/outside/shared.txt");
}

// bundlePath is the AppImage file only when the executable folder lies under the APPDIR mount.
// Otherwise it is the folder above bin; for example, installed + "/bin" gives installed.
TEST(Relocation, AnAppImageIsOursOnlyWhenWeRunFromItsMount) {
    TempHome home;
    const QString image = home.write("Downloads/Mimora.AppImage", "image");
    const QString installed = home.path() + "/Applications/Mimora";
    QDir().mkpath(installed + "/share/mimora");
    QDir().mkpath(installed + "/bin");
    QProcessEnvironment appImage;
    appImage.insert("APPIMAGE", image);
    appImage.insert("APPDIR", "/tmp/.mount_MimoraAb12");

    EXPECT_EQ(LinuxBundle("/tmp/.mount_MimoraAb12/usr/bin", {}, appImage).bundlePath(), image);
    // Started by a program of some other AppImage, which handed its variables down.
    EXPECT_EQ(LinuxBundle(installed + "/bin", {}, appImage).bundlePath(), installed);
    QProcessEnvironment noMount;
    noMount.insert("APPIMAGE", image);
    EXPECT_EQ(LinuxBundle(installed + "/bin", {}, noMount).bundlePath(), installed);
}

// The whole bundle is copied to applicationsDestination, the copied executable is opened through
// the workspace, and quit is requested once.
TEST(Relocation, MoveCopiesLaunchesAndQuits) {
    MoveEnv env;
    env.relocation.moveToApplications();
    const QString dest = env.profile.applicationsDestination;
    EXPECT_TRUE(QFile::exists(dest + "/resources/bootstrap.sh"));
    EXPECT_TRUE(QFileInfo(dest + "/bin/mimora").isExecutable()); // permissions travel with the copy
    EXPECT_EQ(env.workspace.openedApplications, QStringList{dest + "/bin/mimora"});
    EXPECT_EQ(env.quits, 1);
}

TEST(Relocation, ExistingCopyNeedsConsent) {
    MoveEnv env;
    const QString dest = env.profile.applicationsDestination;
    // Dropping the home prefix and its slash turns dest into a path relative to the home for
    // write(). For example, home /h and dest /h/Applications/Mimora give "Applications/Mimora".
    env.home.write(dest.mid(env.home.path().size() + 1) + "/old.txt", "old");
    env.dialogs.alertAnswers = {1}; // Cancel
    env.relocation.moveToApplications();
    EXPECT_TRUE(QFile::exists(dest + "/old.txt"));
    EXPECT_FALSE(QFile::exists(dest + "/resources/bootstrap.sh"));
    EXPECT_EQ(env.quits, 0);

    // Replace removes the old folder instead of merging into it, so old.txt is gone.
    env.dialogs.alertAnswers = {0}; // Replace
    env.relocation.moveToApplications();
    EXPECT_FALSE(QFile::exists(dest + "/old.txt"));
    EXPECT_TRUE(QFile::exists(dest + "/resources/bootstrap.sh"));
    EXPECT_EQ(env.quits, 1);
}

// Copying from a folder that does not exist fails. The user is told the reason and the manual way,
// and the running copy carries on without quitting.
TEST(Relocation, FailuresLeaveTheRunningCopy) {
    MoveEnv env;
    env.bundle.path = env.home.path() + "/Downloads/missing";
    env.relocation.moveToApplications();
    ASSERT_EQ(env.dialogs.alerts.size(), 1u);
    EXPECT_EQ(env.dialogs.alerts[0].title, "Could not move Mimora");
    EXPECT_TRUE(env.dialogs.alerts[0].text.startsWith("Could not copy Mimora to ~/Applications:\n\n"));
    EXPECT_TRUE(env.dialogs.alerts[0].text.endsWith("Copy Mimora to ~/Applications yourself with the file manager."));
    EXPECT_EQ(env.quits, 0);
}
