#pragma once

#include <QString>
#include <unordered_map>

namespace mimora::helper {

// What the last export left in the vault, kept in the vault itself (a hidden folder that
// Obsidian and the application's note finder skip), so that the next run knows which
// file belongs to which session without reading every note. It is only a cache: a
// missing or damaged manifest is rebuilt from the notes' own front matter.
struct ManifestEntry {
    QString path;      // vault-relative, with ".md"
    QString stem;      // the title-derived stem the name was made from
    QString signature; // what the note was rendered from; equal means unchanged
    qint64 size = -1;  // the file as written, to notice a note changed behind our back
    qint64 mtimeNs = -1;

    bool operator==(const ManifestEntry&) const = default;
};

// Keyed by note key ("session:<id>", "pin:<id>", "index").
using Manifest = std::unordered_map<QString, ManifestEntry>;

QString manifestFolderOf(const QString& vault);
QString manifestPathOf(const QString& vault);

// An unreadable or malformed manifest gives an empty one.
Manifest loadManifest(const QString& path);
// Written atomically and flushed to disk. False when it could not be written.
bool saveManifest(const QString& path, const Manifest& manifest);

} // namespace mimora::helper
