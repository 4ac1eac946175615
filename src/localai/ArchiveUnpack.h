#pragma once

#include <QString>

namespace mimora {

// Whether an archive entry's name stays inside the folder it is unpacked into: relative,
// no "..", no empty name.
bool isSafeEntryPath(const QString& name);
// Whether a symbolic link's target, read from the link's own folder, stays inside.
bool isSafeLinkTarget(const QString& linkName, const QString& target);

// Unpacks a tar (any compression libarchive reads, zstd included) or zip archive into
// `folder`, which must exist. Refuses the whole archive, leaving whatever it wrote in
// `folder`, when an entry would land or point outside it or is a device or a FIFO.
bool unpackArchive(const QString& archive, const QString& folder);

} // namespace mimora
