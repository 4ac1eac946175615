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

QString unescaped(QByteArrayView field) {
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
    // Read in place: ten thousand lines split into lists of copies cost more than the
    // rest of an unchanged run's bookkeeping.
    const QByteArray text = file.readAll();
    const QByteArrayView all(text);
    qsizetype start = all.indexOf('\n');
    if (start < 0 || all.first(start) != QByteArrayView(kHeader))
        return out;
    out.reserve(static_cast<size_t>(all.count('\n')));
    for (++start; start < all.size();) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        const QByteArrayView line = all.sliced(start, end - start);
        start = end + 1;
        QByteArrayView f[6];
        qsizetype fields = 0, from = 0;
        for (; fields < 6; ++fields) {
            const qsizetype tab = line.indexOf('\t', from);
            f[fields] = line.sliced(from, (tab < 0 ? line.size() : tab) - from);
            if (tab < 0)
                break;
            from = tab + 1;
        }
        if (fields != 5) // exactly six fields: the sixth ended the line, not a tab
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
