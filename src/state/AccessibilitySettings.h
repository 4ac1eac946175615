#pragma once

namespace mimora {

class Workspace;

// Opens the system's Accessibility privacy settings; when the settings address has no
// handler, opens the settings application instead; when that is missing, does nothing.
// False when nothing could be opened.
bool openAccessibilitySettings(Workspace& workspace);

} // namespace mimora
