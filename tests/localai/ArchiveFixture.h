#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace mimora::test {

// One entry of a hand-made archive: a file with its bytes and mode, a folder, or a
// symbolic link to `linkTarget`.
struct ArchiveEntry {
    QString name;
    QByteArray content;
    int mode = 0644;
    QString linkTarget;
    bool folder = false;

    static ArchiveEntry file(const QString& name, const QByteArray& content, int mode = 0644) {
        return {name, content, mode, {}, false};
    }
    static ArchiveEntry dir(const QString& name) { return {name, {}, 0755, {}, true}; }
    static ArchiveEntry link(const QString& name, const QString& target) { return {name, {}, 0777, target, false}; }
};

// Writes a zstd-compressed tar of the entries, as Ollama ships its Linux build.
void writeTarZst(const QString& path, const QList<ArchiveEntry>& entries);

QByteArray sha256Hex(const QByteArray& bytes);

} // namespace mimora::test
