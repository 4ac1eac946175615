#pragma once

#include "backend/AppCaptureStatus.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QStringList>

namespace mimora {

using ChipState = AppCaptureStatus::ChipState;

// How one app's capture looks: connecting, idle, stalled (too many failed reads, or the
// last good read over 120 s ago), open (running but never read) or capturing.
ChipState chipState(const AppCaptureStatus& status, bool connecting, const QDateTime& now);

// Running apps that classify as stalled outside a connecting period.
QStringList stalledAppNames(const QMap<QString, AppCaptureStatus>& statuses, const QDateTime& now);

// The published fields a chip is drawn from.
struct ChipInputs {
    bool isPaused = false;
    bool isSystemSleeping = false;
    bool isCapturing = false;
    bool isCaptureConnecting = false;
    bool codexNeedsSetup = false;
    QMap<QString, bool> appStatuses;
    QMap<QString, AppCaptureStatus> appStatusDetails;
    QSet<QString> captureRecoveringApps;
    // Chat sites read from a browser page, and the words their chips use for "no page
    // open" and "open but unreadable" instead of a desktop app's "off" and "needs refresh".
    QStringList browserSites;
    QString noPageLabel;
    QString unreadableLabel;
};

ChipState displayChipState(const ChipInputs& in, const QString& name, const QDateTime& now);
QString chipLabel(const ChipInputs& in, const QString& name, const QDateTime& now);

} // namespace mimora
