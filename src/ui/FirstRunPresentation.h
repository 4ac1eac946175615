#pragma once

#include "platform/ProfileTexts.h"
#include "setup/BootstrapPhase.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace mimora {

// What the first-run screen shows, decided from the installer's state alone.

enum class FirstRunContent { idle, installing, accessibility, done, error };

FirstRunContent firstRunContent(const BootstrapPhase& phase);
// "idle", "installing", "accessibility", "done", "error": the names the views switch on.
QString firstRunContentName(FirstRunContent content);

// The content's heading.
QString firstRunHeading(FirstRunContent content, bool isUpgrade);
// The line under the idle heading; empty elsewhere.
QString idleExplanation(bool isUpgrade, const ProfileTexts& texts);
// The feature list and the setup button belong to a first install: an upgrade starts by itself.
inline bool idleShowsFeatures(bool isUpgrade) {
    return !isUpgrade;
}
inline bool idleShowsSetupButton(bool isUpgrade) {
    return !isUpgrade;
}

// How many of the newest log entries each content shows.
constexpr int kInstallingLogEntries = 4;
constexpr int kErrorLogEntries = 8;

// A log entry without its leading "[phase] ", "[ok] ", "[warn] " or "[error] ".
QString withoutLogPrefix(const QString& entry);
// The newest `count` entries, oldest first, prefixes removed.
QStringList newestLogEntries(const QStringList& log, int count);

// Texts about recall apps that were open when setup started; `names` is not empty.
QString recallAppsCardTitle(const QStringList& names);
QString recallAppsCardText(const QStringList& names);
QString recallAppsInstallingHint(const QStringList& names);

struct FeatureRow {
    QString icon;
    QString label;
};
QList<FeatureRow> firstRunFeatureRows(const ProfileTexts& texts);

} // namespace mimora
