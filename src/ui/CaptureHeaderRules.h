#pragma once

#include <QString>

namespace mimora {

// The published capture flags the popover's header is drawn from.
struct CaptureFlags {
    bool isPaused = false;
    bool isSystemSleeping = false;
    bool isCaptureConnecting = false;
    bool isCapturing = false;
    bool captureStalled = false;
};

// The badge's kind: "paused", "sleeping", "connecting", "off", "stalled" or "capturing".
QString captureStatusKind(const CaptureFlags& flags);

// A paused or sleeping capture has no switch: resuming belongs to the pause card, and
// waking to the system.
bool captureSwitchShown(const CaptureFlags& flags);
// On while capture runs, stalled or not.
bool captureSwitchIsOn(const CaptureFlags& flags);

// What a press of the switch does: a stalled capture is restarted rather than stopped.
enum class CaptureSwitchAction { restart, stop, start };
CaptureSwitchAction captureSwitchAction(const CaptureFlags& flags);

// The counts line: total sessions (or that they are still loading), then recent ones.
QString sessionsCountText(bool isCaptureConnecting, int sessionCount,
                          const QString& counted = QStringLiteral(" sessions captured"));
QString recentSessionsText(int recentSessionCount);

} // namespace mimora
