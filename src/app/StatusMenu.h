#pragma once

#include <QList>
#include <QString>

namespace mimora {

// One line of the tray icon's menu; an empty id is a separator.
struct StatusMenuEntry {
    QString id;
    QString label;

    bool operator==(const StatusMenuEntry&) const = default;
};

// The tray icon's menu: open the popover, search the memory, pause or resume capture once
// the helper is installed, and quit, which every screen needs, the setup screens too.
QList<StatusMenuEntry> statusMenuEntries(bool helperInstalled, bool isPaused);

} // namespace mimora
