#include "ChipRules.h"

namespace mimora {

namespace {

constexpr qint64 kMaxFailures = 2;
constexpr qint64 kStaleReadMs = 120 * 1000;

} // namespace

ChipState chipState(const AppCaptureStatus& status, bool connecting, const QDateTime& now) {
    if (connecting && status.isRunning)
        return ChipState::connecting;
    if (!status.isRunning)
        return ChipState::idle;
    if (status.consecutiveAxFailures > kMaxFailures)
        return ChipState::stalled;
    if (status.lastSuccessfulAxAt && status.lastSuccessfulAxAt->msecsTo(now) > kStaleReadMs)
        return ChipState::stalled;
    if (!status.lastSuccessfulAxAt)
        return ChipState::open;
    return ChipState::capturing;
}

QStringList stalledAppNames(const QMap<QString, AppCaptureStatus>& statuses, const QDateTime& now) {
    QStringList names;
    for (const AppCaptureStatus& s : statuses) {
        if (s.isRunning && chipState(s, false, now) == ChipState::stalled)
            names << s.appName;
    }
    return names;
}

ChipState displayChipState(const ChipInputs& in, const QString& name, const QDateTime& now) {
    if (in.isPaused || in.isSystemSleeping)
        return ChipState::idle;
    if (!in.isCapturing && !in.isCaptureConnecting)
        return ChipState::idle;
    if (name == QLatin1String("Codex") && in.codexNeedsSetup)
        return ChipState::stalled;
    if (const auto it = in.appStatusDetails.find(name); it != in.appStatusDetails.end()) {
        // Codex is read from its session files, not its window: a session captured in the
        // last two minutes is capture at work, though no codex process was seen (a short
        // `codex exec`, or one that runs under node).
        if (name == QLatin1String("Codex") && !it->isRunning && it->lastCaptureAt &&
            it->lastCaptureAt->msecsTo(now) <= kStaleReadMs)
            return ChipState::capturing;
        return chipState(*it, in.isCaptureConnecting, now);
    }
    if (in.appStatuses.value(name, false))
        return in.isCaptureConnecting ? ChipState::connecting : ChipState::open;
    return ChipState::idle;
}

QString chipLabel(const ChipInputs& in, const QString& name, const QDateTime& now) {
    if (name == QLatin1String("Codex") && in.codexNeedsSetup)
        return QStringLiteral("not connected");
    if (in.isPaused)
        return QStringLiteral("paused");
    if (in.isSystemSleeping)
        return QStringLiteral("sleeping");
    if (in.captureRecoveringApps.contains(name))
        return QStringLiteral("recovering");
    const bool site = in.browserSites.contains(name);
    switch (displayChipState(in, name, now)) {
    case ChipState::capturing:
        return QStringLiteral("capturing");
    case ChipState::open:
        return QStringLiteral("open");
    case ChipState::recovering:
        return QStringLiteral("recovering");
    case ChipState::stalled:
        return site ? in.unreadableLabel : QStringLiteral("needs refresh");
    case ChipState::idle:
        // With capture running, a site that is idle has no page open; with capture off,
        // "off" is the truth for every app.
        return site && (in.isCapturing || in.isCaptureConnecting) ? in.noPageLabel : QStringLiteral("off");
    case ChipState::connecting:
        return QStringLiteral("connecting");
    }
    return QStringLiteral("off");
}

} // namespace mimora
