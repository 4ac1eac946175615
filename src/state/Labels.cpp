/*
 * Pure formatting helpers: an age label from a count of seconds, a version label, and the feedback
 * page URL with the app's identity attached as query items.
 */
#include "Labels.h"

#include <QUrlQuery>

namespace mimora {

// Boundaries traced: 59 gives "just now", 3599 gives "59m ago", 3600 gives "1h ago", 86399 gives
// "23h ago" and 86400 gives "1d ago". Any negative count falls into "just now".
QString relativeTimeLabel(qint64 seconds) {
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds <= 3599)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    if (seconds > 86399)
        return QString::number(seconds / 86400) + QStringLiteral("d ago");
    return QString::number(seconds / 3600) + QStringLiteral("h ago");
}

QString versionLabel(const QString& appVersion, const QString& buildNumber) {
    if (buildNumber.isEmpty())
        return appVersion;
    return appVersion + QStringLiteral(" (") + buildNumber + QLatin1Char(')');
}

QUrl feedbackURL(const QString& productSite, const QString& appVersion, const QString& osVersion,
                 const QString& buildNumber) {
    QString base = productSite;
    // Every trailing slash is stripped, so a site ending in "/" still yields a single "/feedback"
    // segment instead of "//feedback".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl page(base + QStringLiteral("/feedback"));
    // A URL without a scheme or host cannot take a meaningful query, so it is returned as built.
    if (!page.isValid() || page.scheme().isEmpty() || page.host().isEmpty())
        return page;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("source"), QStringLiteral("app"));
    query.addQueryItem(QStringLiteral("app_version"), appVersion);
    query.addQueryItem(QStringLiteral("macos_version"), osVersion);
    // The build number item is left out entirely when it is empty, rather than sent blank.
    if (!buildNumber.isEmpty())
        query.addQueryItem(QStringLiteral("build_number"), buildNumber);
    QUrl withQuery = page;
    withQuery.setQuery(query);
    return withQuery.isValid() ? withQuery : page;
}

} // namespace mimora
