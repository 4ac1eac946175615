/*
 * Checks how staleness of an installed back end is judged, which helper runtime counts as
 * installed, and what phase the manager chooses at startup. Files are written into a temporary
 * package folder (env.backend()) and its installed counterpart (env.data()). When the package
 * manifest carries a non-empty tree hash, the hash alone decides. Otherwise each file the package
 * ships is compared by modification date with one second of slack, and a missing package is never
 * stale. At startup a complete but stale install is flagged as an upgrade, and it alone queues an
 * upgrade that starts 0.2 seconds later, unless the phase has moved on or the manager is gone.
 */
#include "SetupEnv.h"
#include "setup/InstallChecks.h"

#include <QFile>

using namespace mimora;
using mimora::test::manifestWithHash;
using mimora::test::SetupEnv;

namespace {

// A fixed base time, so every file date in these tests is set explicitly rather than taken from
// the clock.
const QDateTime kBase = QDateTime(QDate(2026, 11, 1), QTime(9, 0), Qt::UTC);

// Writes a back-end file into the package and its installed copy, each with its own date.
void shipAndInstall(SetupEnv& env, const QString& rel, double installedOffsetSeconds) {
    // Sets an exact date on each copy, since both files are written within the same moment.
    SetupEnv::setDate(SetupEnv::writeAbs(env.backend() + "/" + rel, "x"), kBase);
    // The offset is converted to whole milliseconds, so fractions survive: -0.8 puts the installed
    // copy 800 ms before the package copy.
    SetupEnv::setDate(SetupEnv::writeAbs(env.data() + "/" + rel, "x"),
                      kBase.addMSecs(static_cast<qint64>(installedOffsetSeconds * 1000)));
}

} // namespace

TEST(InstallState, TreeHashDecidesWheneverThePackageHasOne) {
    struct Case {
        const char* name;
        QByteArray installedManifest; // empty: no installed manifest
        bool stale;
    };
    const Case cases[] = {
        {"same hash, dates differ", manifestWithHash("abc123"), false},
        {"other hash", manifestWithHash("def456"), true},
        {"installed manifest without hash", "{\"built\": \"x\"}", true},
        {"installed manifest empty hash", manifestWithHash(""), true},
        {"no installed manifest", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupEnv env;
        // The package always carries "abc123", so only the installed side varies across cases.
        env.shipManifest(manifestWithHash("abc123"));
        if (!c.installedManifest.isEmpty())
            env.installManifest(c.installedManifest);
        // Dates alone would call the install stale: the bundle copy is a day newer, and
        // the installed main.py is missing altogether.
        shipAndInstall(env, "app_helper.py", -86400);
        SetupEnv::writeAbs(env.backend() + "/main.py", "x");
        // InstallLocations::from joins the profile's install paths with the bundle's package
        // paths; every check in this file reads through it.
        EXPECT_EQ(isInstallStale(InstallLocations::from(env.profile, env.bundle)), c.stale);
    }
}

TEST(InstallState, WithoutAHashFileDatesDecideWithOneSecondOfSlack) {
    struct Case {
        const char* name;
        QByteArray shippedManifest; // empty: none in the package
        double installedOffset;     // installed date minus the package's, in seconds
        bool installedMainPyMissing;
        bool stale;
    };
    // Negative offsets mean the package is newer: at -0.8 it is within the second of slack, while
    // at -2 it is past it.
    const Case cases[] = {
        {"same dates", "", 0, false, false},
        {"package newer by less than a second", "", -0.8, false, false},
        {"package newer by two seconds", "", -2, false, true},
        {"installed newer", "", 3600, false, false},
        {"installed main.py missing", "", 0, true, true},
        {"manifest not JSON", "not json", -2, false, true},
        {"manifest with empty hash, dates equal", manifestWithHash(""), 0, false, false},
        {"manifest with empty hash, main.py missing", manifestWithHash(""), 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupEnv env;
        if (!c.shippedManifest.isEmpty())
            env.shipManifest(c.shippedManifest);
        env.installManifest(manifestWithHash("abc123")); // ignored: the package has no hash
        // config.py carries the offset under test; main.py is installed with the same date, so it
        // can only make the install stale by being removed.
        shipAndInstall(env, "mimora/config.py", c.installedOffset);
        shipAndInstall(env, "main.py", 0);
        if (c.installedMainPyMissing)
            QFile::remove(env.data() + "/main.py");
        EXPECT_EQ(isInstallStale(InstallLocations::from(env.profile, env.bundle)), c.stale);
    }
}

TEST(InstallState, FilesThePackageLacksAreSkippedAndNoPackageIsNeverStale) {
    SetupEnv env;
    // Only main.py exists on both sides; any other file absent from the package is skipped rather
    // than counted as missing.
    shipAndInstall(env, "main.py", 0); // app_helper.py and the rest exist nowhere
    EXPECT_FALSE(isInstallStale(InstallLocations::from(env.profile, env.bundle)));

    // A file that is shipped but never installed counts as stale even with no dates to compare.
    SetupEnv::writeAbs(env.backend() + "/app_helper.py", "x"); // shipped, never installed
    EXPECT_TRUE(isInstallStale(InstallLocations::from(env.profile, env.bundle)));

    // With no resource folder there is no package to compare against, so the install is not stale.
    env.bundle.resources.clear();
    EXPECT_FALSE(isInstallStale(InstallLocations::from(env.profile, env.bundle)));
}

TEST(InstallState, ShippedHelperBinaryIsComparedByDate) {
    SetupEnv env;
    const QString exeRel = "mimora-helper/mimora-helper";
    // The contents differ between the two copies, but only the dates decide: 10 seconds older is
    // stale, and the same date is current.
    SetupEnv::setDate(SetupEnv::writeAbs(env.backend() + "/" + exeRel, "new"), kBase);
    SetupEnv::setDate(SetupEnv::writeAbs(env.data() + "/" + exeRel, "old"), kBase.addSecs(-10));
    EXPECT_TRUE(isInstallStale(InstallLocations::from(env.profile, env.bundle)));
    SetupEnv::setDate(env.data() + "/" + exeRel, kBase);
    EXPECT_FALSE(isInstallStale(InstallLocations::from(env.profile, env.bundle)));
}

TEST(InstallState, HelperRuntimeRoutes) {
    struct Case {
        const char* name;
        bool shippedHelper, installedHelper, installedMainPy;
        bool installed;
    };
    // When the package ships a helper binary, only an installed helper counts. Without one, either
    // an installed helper or main.py is enough.
    const Case cases[] = {
        {"package helper, installed helper", true, true, false, true},
        {"package helper, only main.py installed", true, false, true, false},
        {"no package helper, only main.py", false, false, true, true},
        {"no package helper, installed helper", false, true, false, true},
        {"nothing installed", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupEnv env;
        if (c.shippedHelper)
            SetupEnv::writeAbs(env.backend() + "/mimora-helper/mimora-helper", "x");
        if (c.installedHelper)
            SetupEnv::writeAbs(env.profile.helperExecutable, "x");
        if (c.installedMainPy)
            SetupEnv::writeAbs(env.profile.backendScript, "x");
        EXPECT_EQ(isHelperRuntimeInstalled(InstallLocations::from(env.profile, env.bundle)),
                  c.installed);
    }
}

TEST(InstallState, StartupDecision) {
    struct Case {
        const char* name;
        bool complete;
        bool agentMissing;
        QByteArray installedManifest;
        BootstrapPhase phase;
        bool upgrade;
    };
    const Case cases[] = {
        {"nothing installed", false, false, "", BootstrapPhase::needsInstall(), false},
        {"installed and current", true, false, manifestWithHash("v2"), BootstrapPhase::installed(),
         false},
        {"installed, older tree", true, false, manifestWithHash("v1"),
         BootstrapPhase::needsInstall(), true},
        {"service definition missing", true, true, manifestWithHash("v1"),
         BootstrapPhase::needsInstall(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupEnv env;
        // The package is always at "v2", so a "v1" manifest on the installed side makes a complete
        // install stale.
        env.shipManifest(manifestWithHash("v2"));
        if (c.complete)
            env.installComplete();
        // The service definition is removed after the install is completed, which makes the
        // install incomplete, so no upgrade is flagged even with an older tree.
        if (c.agentMissing)
            QFile::remove(env.profile.captureAgentFile);
        if (!c.installedManifest.isEmpty())
            env.installManifest(c.installedManifest);
        auto m = env.make();
        EXPECT_EQ(m->phase(), c.phase);
        EXPECT_EQ(m->isUpgrade(), c.upgrade);
        // isInstalledAndCurrent agrees with the installed phase in every case.
        EXPECT_EQ(m->isInstalledAndCurrent(), c.phase == BootstrapPhase::installed());
        // Only a stale install starts anything by itself.
        EXPECT_EQ(env.dispatcher.pendingDelayed(), c.upgrade ? 1u : 0u);
    }
}

TEST(InstallState, StaleInstallUpgradesItselfAfterTwoTenthsOfASecond) {
    SetupEnv env;
    env.shipManifest(manifestWithHash("v2"));
    env.installComplete();
    env.installManifest(manifestWithHash("v1"));
    env.shipInstaller("echo '[ok] daemon running'");
    auto m = env.make();
    m->setHelperUpdateNotice(QString("stale notice"));

    // The advances add up: at 0.19 seconds nothing has run, and the next 0.01 reaches 0.2, which
    // sets Preparing and queues one user-initiated global job.
    env.dispatcher.advance(0.19);
    EXPECT_EQ(m->phase(), BootstrapPhase::needsInstall());
    env.dispatcher.advance(0.01);
    EXPECT_EQ(m->phase(), BootstrapPhase::installing("Preparing…"));
    EXPECT_EQ(env.dispatcher.pendingGlobalQos(), std::vector<Qos>{Qos::userInitiated});
}

TEST(InstallState, UpgradeDoesNotStartWhenThePhaseMovedOn) {
    SetupEnv env;
    env.shipManifest(manifestWithHash("v2"));
    env.installComplete();
    env.installManifest(manifestWithHash("v1"));
    env.shipInstaller("exit 0");
    auto m = env.make();
    // Moving the phase before the delay ends makes the queued upgrade do nothing when it fires.
    m->setPhase(BootstrapPhase::failed("earlier"));
    env.dispatcher.advance(1);
    EXPECT_EQ(m->phase(), BootstrapPhase::failed("earlier"));
    EXPECT_EQ(env.dispatcher.pendingGlobal(), 0u);

    // Gone before the delay ends: nothing runs and nothing crashes.
    auto gone = env.make();
    gone.reset();
    // The delayed upgrade of a destroyed manager queues no global work.
    env.dispatcher.advance(1);
    EXPECT_EQ(env.dispatcher.pendingGlobal(), 0u);
}
