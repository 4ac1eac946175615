/*
 * Drives launchctl-based service control against a fake launchctl script in a temporary home,
 * which records each argument list it is called with. The tests pin when the capture service
 * counts as loaded and the exact command order of a forced restart. That restart re-registers
 * after a first kickstart finds no service, while a registered service gets the plain kickstart.
 * They also cover a missing launchctl and the three launches fired after setup.
 */
#include "capture/ServiceControl.h"
#include "support/FakeTool.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::FakeTool;
using mimora::test::ManualClock;
using mimora::test::TempHome;

TEST(ServiceControl, LoadedUnlessLaunchctlSaysNotFound) {
    TempHome home;
    const Profile profile = home.linuxProfile();
    // Every output is printed with exit code 113, so only the text decides. Only the service
    // description counts as loaded; not-found phrases in any case, a bad request and blank output
    // do not.
    const std::vector<std::pair<QString, bool>> cases = {
        {"gui/1000/ai.mimora.capture = {\n\tstate = running\n}", true},
        {"Could not find service \"ai.mimora.capture\" in domain for port", false},
        {"COULD NOT FIND SERVICE", false},
        {"Bad request.", false},
        {"Unit ai.mimora.capture.service not found.", false},
        {"  \n", false},
    };
    for (const auto& [output, loaded] : cases) {
        FakeTool launchctl(profile.launchctl, FakeTool::printing(output, 113));
        EXPECT_EQ(isCaptureServiceLoaded(profile), loaded) << output.toStdString();
        // Each check must go through a print of the service target, whatever the answer.
        EXPECT_EQ(launchctl.calls().last(), QStringList({"print", serviceTarget(profile)}));
    }
    // The target is the gui domain of the profile's uid followed by the service label.
    EXPECT_EQ(serviceTarget(profile), QString("gui/%1/ai.mimora.capture").arg(profile.uid));
}

TEST(ServiceControl, ForcedRestartOrderAndReRegistration) {
    TempHome home;
    const Profile profile = home.linuxProfile();
    ManualClock clock;
    const QString service = serviceTarget(profile);
    const QString domain = domainTarget(profile);
    const QString agent = profile.captureAgentFile;

    // The first kickstart finds no service; every later command works.
    FakeTool launchctl(profile.launchctl, R"(
        if [ "$1" = kickstart ] && [ ! -e "$0.kicked" ]; then
            touch "$0.kicked"; echo 'Could not find service "ai.mimora.capture" in domain for port'; exit 113
        fi
        echo "did $1")");
    // With true, the service is first torn down with bootout and unload. Because the script's
    // first kickstart reports no service, bootstrap and load follow before a second kickstart.
    const QString output = restartCaptureService(profile, clock, true);
    EXPECT_EQ(launchctl.calls(), (QList<QStringList>{{"bootout", service},
                                                     {"unload", agent},
                                                     {"kickstart", "-k", service},
                                                     {"bootstrap", domain, agent},
                                                     {"load", agent},
                                                     {"kickstart", "-k", service}}));
    // The one second of sleeping is recorded on the manual clock rather than actually waited for.
    EXPECT_DOUBLE_EQ(clock.slept, 1.0);
    // The returned text gathers output from several commands, both the failed kickstart and the
    // bootstrap.
    EXPECT_TRUE(output.contains("Could not find service") && output.contains("did bootstrap")) << output.toStdString();

    // A registered service needs the kickstart only.
    const int before = static_cast<int>(launchctl.calls().size());
    restartCaptureService(profile, clock, false);
    EXPECT_EQ(launchctl.calls().mid(before), (QList<QStringList>{{"kickstart", "-k", service}}));
}

TEST(ServiceControl, MissingLaunchctlMeansNotLoadedAndNoReRegistration) {
    TempHome home;
    const Profile profile = home.linuxProfile();
    ManualClock clock;
    // With no launchctl in the profile, the service reads as not loaded, a restart returns empty
    // text, and stop must return without failing.
    EXPECT_FALSE(isCaptureServiceLoaded(profile));
    EXPECT_EQ(restartCaptureService(profile, clock, false), "");
    stopCaptureService(profile);
}

TEST(ServiceControl, KickstartAfterSetupLaunchesThreeSteps) {
    TempHome home;
    const Profile profile = home.linuxProfile();
    FakeTool launchctl(profile.launchctl, "exit 0");
    kickstartCaptureAgent(profile);
    // The launches are not waited for: give them a moment to record themselves.
    for (int i = 0; i < 500 && launchctl.calls().size() < 3; ++i)
        QThread::msleep(10);
    QList<QStringList> calls = launchctl.calls();
    // Sorted because the launches are not waited for and may record themselves in any order.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (QList<QStringList>{{"bootstrap", domainTarget(profile), profile.captureAgentFile},
                                         {"kickstart", "-k", serviceTarget(profile)},
                                         {"kickstart", "-k", serviceTarget(profile)}}));

    TempHome empty;
    kickstartCaptureAgent(empty.linuxProfile()); // no launchctl: nothing happens, nothing breaks
}
