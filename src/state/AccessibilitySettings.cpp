#include "AccessibilitySettings.h"

#include "platform/Workspace.h"

#include <QString>

namespace mimora {

void openAccessibilitySettings(Workspace& workspace) {
    if (workspace.openUrl(
            QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility")))
        return;
    if (const auto app = workspace.urlForApplication(QStringLiteral("com.apple.systempreferences")))
        workspace.openApplication(*app);
}

} // namespace mimora
