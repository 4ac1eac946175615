#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mimora::helper {

// The few file operations the vault writer needs, on plain POSIX calls: the export
// touches thousands of files and must stay cheap on a run that changes nothing.

struct FileStat {
    bool exists = false;
    bool isFile = false;
    qint64 size = -1;
    qint64 mtimeNs = -1;
};
FileStat statPath(const QString& path);
// The same for a path relative to an open folder: thousands of notes under one vault do
// not each walk the vault's own path again.
FileStat statPath(int folderFd, const QString& relPath);

// The names in a folder ("." and ".." left out); empty when it cannot be listed.
QStringList folderEntries(const QString& folder);

QByteArray readWholeFile(const QString& path, bool* ok);

// Writes `content` to `folder`/`name` through a hidden temporary in the same folder that
// is renamed over the target: a reader, and a kill, only ever leave the old note or the
// new one. No fsync: a note can always be written again from the memory database.
bool writeNoteAtomically(const QString& folder, const QString& name, const QByteArray& content);

// The temporary name writeNoteAtomically uses for `name`, and whether a folder entry is
// such a leftover of a killed run.
QString temporaryNoteName(const QString& name);
bool isTemporaryNoteName(const QString& name);

bool makeFolders(const QString& path);
bool removeFile(const QString& path);

} // namespace mimora::helper
