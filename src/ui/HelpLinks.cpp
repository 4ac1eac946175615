/*
 * Builds the footer's and Help menu's short texts by plain string joining.
 */
#include "HelpLinks.h"

namespace mimora {

QString guideURL(const QString& productSite) {
    QString base = productSite;
    // Every trailing slash is dropped, so "site/" and "site//" both give "site/guide".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/guide");
}

QString footerVersionText(const QString& versionLabel) {
    return QStringLiteral("v") + versionLabel;
}

QString openFailedToast(const QString& addressOrPath) {
    return QStringLiteral("Could not open ") + addressOrPath;
}

} // namespace mimora
