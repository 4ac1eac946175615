#pragma once

#include <QByteArray>
#include <QString>

namespace mimora::helper {

// Replaces `path` with `content` so that a reader sees either the old file or the new
// one, never a part: the bytes go to a temporary file beside it, which is then renamed
// over the target. Returns false (and leaves the old file) when any step fails.
bool writeFileAtomically(const QString& path, const QByteArray& content);

} // namespace mimora::helper
