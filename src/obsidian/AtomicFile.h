#pragma once

#include <QByteArray>
#include <QString>

namespace mimora {

// Replaces the file at `path` with `bytes` so that a reader, or a crash at any moment,
// sees either the old file whole or the new one whole: the bytes go to a fresh temporary
// file in the same folder, are flushed to disk and renamed over the old file. The new
// file keeps the old one's permissions (0644 when there was none). On failure the old
// file is untouched, the temporary file is removed and `error` says why.
bool replaceFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace mimora
