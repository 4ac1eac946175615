#pragma once

#include "BusArguments.h"

#include <QString>
#include <QtGlobal>

namespace mimora {

// What the application shows callers on the bus. Times are seconds since 1970; 0 means
// none (the bus has no empty value).
struct BusState {
    QString captureState = QStringLiteral("off");
    bool paused = false;
    qint64 pauseExpiresAt = 0;
    QString pauseStatusText;
    int sessionCount = 0;
    int recentSessionCount = 0;
    int pinCount = 0;
    qint64 obsidianLastExported = 0;

    bool operator==(const BusState&) const = default;
};

// What the bus interface reads and drives. Arguments arrive already checked.
class BusControl {
public:
    virtual ~BusControl() = default;

    virtual BusState state() const = 0;
    virtual void pause(BusPause duration) = 0;
    virtual void resume() = 0;
    // Empty when the sync was asked for; otherwise the reason it cannot be.
    virtual QString syncObsidianNow() = 0;
    virtual void import(const QString& source, const QString& path) = 0;
    virtual void showPopover() = 0;
    // Opens the search window, searching `query` at once when it is not empty.
    virtual void showSearch(const QString& query) = 0;
};

} // namespace mimora
