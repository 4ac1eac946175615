/*
 * Opens the Accessibility privacy pane through its settings address, falling back to launching the
 * settings app found by its bundle identifier.
 */
#include "AccessibilitySettings.h"

#include "platform/Workspace.h"

#include <QString>

namespace mimora {

bool openAccessibilitySettings(Workspace& workspace) {
    if (workspace.openUrl(
            QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility")))
        return true;
    if (const auto app = workspace.urlForApplication(QStringLiteral("com.apple.systempreferences")))
        return workspace.openApplication(*app);
    return false;
}

} // namespace mimora
