#pragma once

namespace mimora {

class Clock;
class Dispatcher;
struct Profile;
class Settings;
class Bundle;
class Workspace;
class Power;
class Dialogs;
class Clipboard;

// The platform seams the state object works through; all outlive it.
struct Services {
    Clock& clock;
    Dispatcher& dispatcher;
    const Profile& profile;
    Settings& settings;
    Bundle& bundle;
    Workspace& workspace;
    Power& power;
    Dialogs& dialogs;
    Clipboard& clipboard;
};

} // namespace mimora
