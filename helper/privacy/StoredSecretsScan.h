#pragma once

#include <atomic>
#include <functional>

#include <QString>

namespace mimora::helper {
class Store;
}

namespace mimora::helper::privacy {

// Messages stored before secrets were masked are scanned once. The upgrade that brought
// masking left two marks in the settings: the newest message id it found, and how far the
// scan has come. Each batch masks what it finds, re-indexes the changed messages (the
// store's update triggers), bumps the note revision of their sessions, so that the next
// vault sync rewrites those notes, and moves the mark, all in one transaction: a scan
// cut short goes on from its mark. The marks go when the scan is done.
inline const QString kSecretScanThroughKey = QStringLiteral("secret_scan_through");
inline const QString kSecretScanUntilKey = QStringLiteral("secret_scan_until");

struct SecretScanProgress {
    qint64 checked = 0;  // messages read so far
    qint64 changed = 0;  // of them, rewritten
    qint64 secrets = 0;  // secrets masked in them
    qint64 remaining = 0; // by message id, an upper bound
    bool done = false;
};

// One batch of at most `batchSize` messages; `progress` accumulates. Throws SqliteError.
void scanStoredSecretsBatch(Store& store, int batchSize, SecretScanProgress& progress);

// Batches until the scan is done or `stop` is set; `report` is called after each batch.
// Does nothing while masking is off: the marks wait for it to be turned on.
SecretScanProgress scanStoredSecrets(Store& store, const std::atomic<bool>& stop,
                                     const std::function<void(const SecretScanProgress&)>& report,
                                     int batchSize = 1000);

} // namespace mimora::helper::privacy
