#pragma once

#include <QString>
#include <QStringList>

namespace mimora::helper {

class Store;

struct ExportReport {
    int written = 0;      // notes created or rewritten (a renamed note counts once)
    int unchanged = 0;    // notes already as they should be: not touched
    int removed = 0;      // notes of sessions and pins that left the vault
    QStringList notices;  // worth telling, not a failure
    QStringList problems; // one line each; the run goes on past them
    bool fatal = false;   // nothing was exported (no vault, export already running)
};

// Writes the memory into the Obsidian vault at `vault`: a note per session (and per pin)
// in per-app folders, an index note, with the store's scope and detail settings. Only
// files that carry "mimora_managed: true" are ever replaced or removed.
ExportReport exportToVault(Store& store, const QString& vault);

// The last line of the command's output.
QString summaryLine(const ExportReport& report);

} // namespace mimora::helper
