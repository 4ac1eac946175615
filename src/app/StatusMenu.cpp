/*
 * Builds the tray menu's lines from whether the helper is installed and whether capture is paused;
 * the ids are what a status item reports back through menuChosen.
 */
#include "StatusMenu.h"

namespace mimora {

QList<StatusMenuEntry> statusMenuEntries(bool helperInstalled, bool isPaused) {
    // Search is always offered: its window says so itself when the service is not there.
    QList<StatusMenuEntry> entries{{QStringLiteral("open"), QStringLiteral("Open Mimora")},
                                   {QStringLiteral("search"), QStringLiteral("Search Memory\u2026")}};
    // Installed and running gives eight lines: open, search, separator, three pauses, separator,
    // quit. Without the helper there are four: open, search, separator, quit.
    if (helperInstalled) {
        // A default entry has an empty id, which marks a separator.
        entries << StatusMenuEntry{};
        if (isPaused) {
            entries << StatusMenuEntry{QStringLiteral("resume"), QStringLiteral("Resume Capture")};
        } else {
            entries << StatusMenuEntry{QStringLiteral("pause30"), QStringLiteral("Pause for 30 Minutes")}
                    << StatusMenuEntry{QStringLiteral("pause60"), QStringLiteral("Pause for 1 Hour")}
                    << StatusMenuEntry{QStringLiteral("pauseIndefinitely"), QStringLiteral("Pause Indefinitely")};
        }
    }
    entries << StatusMenuEntry{} << StatusMenuEntry{QStringLiteral("quit"), QStringLiteral("Quit Mimora")};
    return entries;
}

} // namespace mimora
