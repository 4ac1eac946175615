/*
 * Fixed user-facing texts for the setup flow, as inline constants plus builders that splice in an
 * exit code or an already joined list of app names.
 */
#pragma once

#include <QString>

namespace mimora::setup_text {

inline const QString preparing = QStringLiteral("Preparing…");
inline const QString launchFailurePrefix = QStringLiteral("Could not launch installer:\n");
inline const QString filesMissing =
    QStringLiteral("Installation files missing after setup.\nPlease click Retry.");

// Example: status 2 gives "Installer exited with code 2.".
inline QString exitedWithCode(int status) {
    return QStringLiteral("Installer exited with code ") + QString::number(status) +
           QLatin1Char('.');
}

inline QString upgradeNoticeReopen(const QString& joinedNames) {
    return QStringLiteral("Mimora refreshed its local helper. Quit and reopen ") + joinedNames +
           QStringLiteral(" so mimo: commands load the latest connector.");
}

inline const QString upgradeNoticePlain =
    QStringLiteral("Mimora refreshed its local helper to match this app version.");

} // namespace mimora::setup_text
