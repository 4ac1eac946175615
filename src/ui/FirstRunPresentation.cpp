/*
 * Pure rules that turn the installer's phase, upgrade flag, log and profile texts into what the
 * first-run screen shows. Phases fold into five contents, each with a name the QML matches on and
 * a heading; the other helpers trim log entries and word the recall-apps notice.
 */
#include "FirstRunPresentation.h"

#include "setup/RecallApps.h"

namespace mimora {

FirstRunContent firstRunContent(const BootstrapPhase& phase) {
    switch (phase.kind()) {
    // Checking and needing install both map to idle, so the screen looks the same before and after
    // the check completes.
    case BootstrapPhase::Kind::checking:
    case BootstrapPhase::Kind::needsInstall:
        return FirstRunContent::idle;
    case BootstrapPhase::Kind::installing:
        return FirstRunContent::installing;
    case BootstrapPhase::Kind::awaitingAccessibility:
        return FirstRunContent::accessibility;
    case BootstrapPhase::Kind::installed:
        return FirstRunContent::done;
    case BootstrapPhase::Kind::failed:
        return FirstRunContent::error;
    }
    // Fallback for a value outside the enumeration; the switch names every listed kind.
    return FirstRunContent::idle;
}

QString firstRunContentName(FirstRunContent content) {
    switch (content) {
    case FirstRunContent::idle:
        return QStringLiteral("idle");
    case FirstRunContent::installing:
        return QStringLiteral("installing");
    case FirstRunContent::accessibility:
        return QStringLiteral("accessibility");
    case FirstRunContent::done:
        return QStringLiteral("done");
    case FirstRunContent::error:
        return QStringLiteral("error");
    }
    return {};
}

QString firstRunHeading(FirstRunContent content, bool isUpgrade) {
    const QString updating = QStringLiteral("Updating local helper…");
    switch (content) {
    case FirstRunContent::idle:
        // An upgrade keeps the same updating heading through idle and installing, so the screen
        // does not flip from a setup title to an install title.
        return isUpgrade ? updating : QStringLiteral("Set up background capture");
    case FirstRunContent::installing:
        return isUpgrade ? updating : QStringLiteral("Installing…");
    case FirstRunContent::accessibility:
        return QStringLiteral("Helper installed");
    case FirstRunContent::done:
        return QStringLiteral("Mimora is ready");
    case FirstRunContent::error:
        return QStringLiteral("Installation failed");
    }
    return {};
}

QString idleExplanation(bool isUpgrade, const ProfileTexts& texts) {
    return isUpgrade
               ? QStringLiteral(
                     "Mimora is refreshing its local helper to match the new app version. This "
                     "takes "
                     "a few seconds — your capture history and settings stay where they are.")
               : texts.setupExplanation;
}

QString withoutLogPrefix(const QString& entry) {
    // Only the first matching prefix is removed, and only at the start: "[ok] [warn] x" becomes
    // "[warn] x".
    for (const char* prefix : {"[phase] ", "[ok] ", "[warn] ", "[error] "}) {
        if (entry.startsWith(QLatin1String(prefix)))
            return entry.mid(static_cast<qsizetype>(qstrlen(prefix)));
    }
    return entry;
}

QStringList newestLogEntries(const QStringList& log, int count) {
    QStringList shown;
    // The start index is clamped at 0: with 3 lines and count 5, i runs 0 to 2; with 10 lines and
    // count 5, i runs 5 to 9, keeping the oldest of those first.
    for (qsizetype i = std::max<qsizetype>(0, log.size() - count); i < log.size(); ++i)
        shown << withoutLogPrefix(log.at(i));
    return shown;
}

QString recallAppsCardTitle(const QStringList& names) {
    // A single name takes "is open" and any other count "are open"; the model calls this only when
    // at least one name is present.
    return joinedRecallAppNames(names) +
           (names.size() == 1 ? QStringLiteral(" is open") : QStringLiteral(" are open"));
}

QString recallAppsCardText(const QStringList& names) {
    return QStringLiteral("Setup can continue. After it finishes, quit and reopen ") +
           joinedRecallAppNames(names) +
           QStringLiteral(" so mimo: commands use the latest connector.");
}

QString recallAppsInstallingHint(const QStringList& names) {
    return QStringLiteral("After setup, quit and reopen ") + joinedRecallAppNames(names) +
           QStringLiteral(" so mimo: commands load the latest connector.");
}

QList<FeatureRow> firstRunFeatureRows(const ProfileTexts& texts) {
    return {
        {QStringLiteral("lock.fill"), texts.privateFeature},
        {QStringLiteral("antenna.radiowaves.left.and.right"), texts.captureFeature},
        {QStringLiteral("magnifyingglass"), QStringLiteral("Search by keyword or meaning")},
        {QStringLiteral("brain"), QStringLiteral("Recall memories from Claude, Claude Code, and Codex")},
    };
}

} // namespace mimora
