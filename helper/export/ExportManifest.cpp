#include "export/ExportManifest.h"


#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace mimora::helper {

namespace {
constexpr int kManifestVersion = 1;
}

QString manifestFolderOf(const QString& vault) {
    return vault + QStringLiteral("/.mimora");
}

QString manifestPathOf(const QString& vault) {
    return manifestFolderOf(vault) + QStringLiteral("/export-manifest.json");
}

Manifest loadManifest(const QString& path) {
    Manifest out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    if (root.value(QLatin1String("version")).toInt() != kManifestVersion)
        return out;
    const QJsonObject notes = root.value(QLatin1String("notes")).toObject();
    for (auto it = notes.begin(); it != notes.end(); ++it) {
        const QJsonObject n = it.value().toObject();
        ManifestEntry e;
        e.path = n.value(QLatin1String("path")).toString();
        e.stem = n.value(QLatin1String("stem")).toString();
        e.signature = n.value(QLatin1String("signature")).toString();
        e.size = n.value(QLatin1String("size")).toString().toLongLong();
        e.mtimeNs = n.value(QLatin1String("mtime_ns")).toString().toLongLong();
        // A path that leaves the vault is not one the export wrote.
        if (e.path.isEmpty() || e.path.startsWith(QLatin1Char('/')) ||
            e.path.split(QLatin1Char('/')).contains(QLatin1String("..")))
            continue;
        out.emplace(it.key(), std::move(e));
    }
    return out;
}

bool saveManifest(const QString& path, const Manifest& manifest) {
    QJsonObject notes;
    for (const auto& [key, e] : manifest)
        notes.insert(key, QJsonObject{{QLatin1String("path"), e.path},
                                      {QLatin1String("stem"), e.stem},
                                      {QLatin1String("signature"), e.signature},
                                      {QLatin1String("size"), QString::number(e.size)},
                                      {QLatin1String("mtime_ns"), QString::number(e.mtimeNs)}});
    const QJsonObject root{{QLatin1String("version"), kManifestVersion},
                           {QLatin1String("notes"), notes}};
    // QSaveFile writes a temporary beside the target, flushes it to disk and renames it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    return file.commit();
}

} // namespace mimora::helper
