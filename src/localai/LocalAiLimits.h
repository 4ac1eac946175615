#pragma once

#include "TimedRun.h"

namespace mimora {

// The time each outside program of the local AI setup may take. A stalled step ends with
// the setup's own message instead of holding the setup forever.
struct LocalAiLimits {
    TimeLimits quick{30, 0};            // which, ollama list, brew services
    TimeLimits probe{10, 0};            // curl also stops itself after 2 seconds
    TimeLimits checksum{120, 0};
    TimeLimits download{3 * 3600, 0};   // curl ends a transfer that stalls (below)
    int downloadStallSeconds = 120;     // curl's own: under 1 KB/s for this long
    TimeLimits brewInstall{3600, 0};
    // Ollama paints its progress while it works; silence this long means it is stuck.
    TimeLimits pull{6 * 3600, 600};
    TimeLimits embed{6 * 3600, 0};
};

} // namespace mimora
