#pragma once

#include "DeterministicDispatcher.h"
#include "FakeSeams.h"
#include "ManualClock.h"
#include "ManualPower.h"
#include "RecordingClipboard.h"
#include "ScriptedDialogs.h"
#include "TempHome.h"
#include "platform/linux/FileSettings.h"
#include "state/Services.h"

#include <memory>

namespace mimora::test {

// Everything a MimoraManager needs, rooted in a temporary home, with a manual clock and
// a deterministic dispatcher. Settings are a real file, so a "relaunch" is a second
// manager built on the same environment.
struct ManagerEnv {
    TempHome home;
    ManualClock clock;
    DeterministicDispatcher dispatcher{clock};
    Profile profile = home.linuxProfile();
    FileSettings settings{profile.settingsFile};
    FakeBundle bundle;
    RecordingWorkspace workspace;
    ManualPower power;
    ScriptedDialogs dialogs;
    RecordingClipboard clipboard;

    Services services() { return {clock, dispatcher, profile, settings, bundle, workspace, power, dialogs, clipboard}; }
};

} // namespace mimora::test
