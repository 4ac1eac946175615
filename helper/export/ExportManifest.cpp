#include "export/ExportManifest.h"

#include <QFile>
#include <QList>
#include <QSaveFile>

namespace mimora::helper {

namespace {

// One line per note, fields separated by tabs; plain text because it is read on every
// run, and a JSON document of ten thousand objects costs more to parse than the rest.
const QByteArray kHeader = "mimora-export-manifest 1";

QByteArray escaped(const QString& text) {
    QByteArray out = text.toUtf8();
    if (!out.contains('\\') && !out.contains('\t') && !out.contains('\n') && !out.contains('\r'))
        return out;
    out.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r");
    return out;
}

QString unescaped(const QByteArray& field) {
    if (!field.contains('\\'))
        return QString::fromUtf8(field);
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char next = field[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return QString::fromUtf8(out);
}

bool insideVault(const QString& path) {
    return !path.isEmpty() && !path.startsWith(QLatin1Char('/')) &&
           !path.split(QLatin1Char('/')).contains(QLatin1String(".."));
}

} // namespace

QString manifestFolderOf(const QString& vault) {
    return vault + QStringLiteral("/.mimora");
}

QString manifestPathOf(const QString& vault) {
    return manifestFolderOf(vault) + QStringLiteral("/export-manifest.tsv");
}

Manifest loadManifest(const QString& path) {
    Manifest out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != kHeader)
        return out;
    out.reserve(static_cast<size_t>(lines.size()));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        if (f.size() != 6)
            continue;
        ManifestEntry e{unescaped(f[1]), unescaped(f[2]), unescaped(f[3]), f[4].toLongLong(),
                        f[5].toLongLong()};
        // A path that leaves the vault is not one the export wrote.
        if (insideVault(e.path))
            out.emplace(unescaped(f[0]), std::move(e));
    }
    return out;
}

bool saveManifest(const QString& path, const Manifest& manifest) {
    QByteArray text = kHeader + '\n';
    for (const auto& [key, e] : manifest)
        text += escaped(key) + '\t' + escaped(e.path) + '\t' + escaped(e.stem) + '\t' +
                escaped(e.signature) + '\t' + QByteArray::number(e.size) + '\t' +
                QByteArray::number(e.mtimeNs) + '\n';
    // QSaveFile writes a temporary beside the target, flushes it to disk and renames it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return file.commit();
}

} // namespace mimora::helper
