/*
 * Renders a phase as its case name, adding the carried text in parentheses for installing and
 * failed.
 */
#include "BootstrapPhase.h"

namespace mimora {

QString BootstrapPhase::describe() const {
    switch (kind_) {
    case Kind::checking:
        return QStringLiteral("checking");
    case Kind::needsInstall:
        return QStringLiteral("needsInstall");
    case Kind::installing:
        return QStringLiteral("installing(") + text_ + QLatin1Char(')');
    case Kind::awaitingAccessibility:
        return QStringLiteral("awaitingAccessibility");
    case Kind::installed:
        return QStringLiteral("installed");
    case Kind::failed:
        return QStringLiteral("failed(") + text_ + QLatin1Char(')');
    }
    // Reached only for a Kind value outside the listed cases.
    return {};
}

} // namespace mimora
