#include "CaptureHeaderRules.h"

namespace mimora {

QString captureStatusKind(const CaptureFlags& f) {
    if (f.isPaused)
        return QStringLiteral("paused");
    if (f.isSystemSleeping)
        return QStringLiteral("sleeping");
    if (f.isCaptureConnecting)
        return QStringLiteral("connecting");
    if (!f.isCapturing)
        return QStringLiteral("off");
    if (f.captureStalled)
        return QStringLiteral("stalled");
    return QStringLiteral("capturing");
}

bool captureSwitchShown(const CaptureFlags& f) {
    return !f.isPaused && !f.isSystemSleeping;
}

bool captureSwitchIsOn(const CaptureFlags& f) {
    // The switch says what the user chose; a stall is the badge's to show. A switch that
    // flipped off by itself would read as capture turned off by someone.
    return f.isCapturing;
}

CaptureSwitchAction captureSwitchAction(const CaptureFlags& f) {
    if (f.captureStalled)
        return CaptureSwitchAction::restart;
    if (f.isCapturing)
        return CaptureSwitchAction::stop;
    return CaptureSwitchAction::start;
}

QString sessionsCountText(bool isCaptureConnecting, int sessionCount, const QString& counted) {
    if (isCaptureConnecting && sessionCount == 0)
        return QStringLiteral("Loading session count…");
    // "1 session captured", not "1 sessions …".
    if (sessionCount == 1 && counted.startsWith(QLatin1String(" sessions")))
        return QStringLiteral("1 session") + counted.mid(9);
    return QString::number(sessionCount) + counted;
}

QString recentSessionsText(int recentSessionCount) {
    return QString::number(recentSessionCount) + QStringLiteral(" last 30 days");
}

} // namespace mimora
