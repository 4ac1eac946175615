#pragma once

#include "capture/AccessibleCapture.h"

namespace mimora {
struct Profile;
}

namespace mimora::helper {

struct DaemonOptions {
    // How often heartbeat.json and app_status.json are rewritten. The application calls
    // a heartbeat older than a minute stale, and fresh within fifteen seconds.
    int statusIntervalMs = 5000;
    int clientTimeoutMs = 5000;
    bool readChatWindows = true;
    capture::AccessibleCaptureOptions windows;
};

// The capture service: serves the socket, keeps the status files fresh, backs the
// database up at start, and returns 0 after SIGTERM (or SIGINT, SIGHUP) once the socket
// is gone. Returns non-zero when it cannot start, e.g. while another daemon runs.
int runDaemon(const Profile& profile, const DaemonOptions& options);

} // namespace mimora::helper
