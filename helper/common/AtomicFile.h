#pragma once

#include <QByteArray>
#include <QString>

namespace mimora::helper {

// Replaces `path` with `content` so that a reader sees either the old file or the new
// one, never a part: the bytes go to a temporary file beside it, which is then renamed
// over the target. Returns false (and leaves the old file) when any step fails.
bool writeFileAtomically(const QString& path, const QByteArray& content);

} // namespace mimora::helper

namespace mimora::helper {

// Like writeFileAtomically, for a file the user keeps (a configuration): the new file
// gets `permissions` (e.g. the old file's), and it and its folder are flushed to disk
// before the call returns, so a crash leaves the old file or the new one.
bool replaceFileDurably(const QString& path, const QByteArray& content, unsigned permissions);

} // namespace mimora::helper
