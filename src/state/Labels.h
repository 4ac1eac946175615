#pragma once

#include <QString>
#include <QUrl>

namespace mimora {

// A short age label of a moment `seconds` ago ("just now", "5m ago", "3h ago", "2d ago").
QString relativeTimeLabel(qint64 seconds);

// The version with the build number in parentheses when there is one.
QString versionLabel(const QString& appVersion, const QString& buildNumber);

// The feedback page of `productSite` with the app's identity as query items; the plain
// page when the query cannot be added.
QUrl feedbackURL(const QString& productSite, const QString& appVersion, const QString& osVersion,
                 const QString& buildNumber);

} // namespace mimora
