/*
 * Keeps an on-disk VectorCodes in step with the message_vectors table, naming each file by a
 * fingerprint of dimensions, row count and newest row id. openFor reads the fingerprint and the
 * rows inside one read snapshot. It loads a file whose name matches exactly; otherwise it extends
 * the newest older file when only rows were appended since that file, or else rebuilds from every
 * row. The result is saved atomically, and only after a successful save are other index files
 * removed.
 */
#include "recall/VectorIndex.h"

#include "ai/Embedder.h"
#include "common/Paths.h"
#include "store/Store.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace mimora::helper {

namespace {

// Adds the stored vectors with a row id above `after` that have the index's size.
void addRows(Store& store, VectorCodes& codes, qint64 after) {
    // Rows come in id order, and any blob whose length is not dims·4 bytes is skipped. An index
    // can therefore hold fewer vectors than the table's count.
    Query q = store.db().prepare(
        QStringLiteral("SELECT message_id, vector FROM message_vectors WHERE id > ?1 ORDER BY id"));
    q.bind(1, after);
    const qsizetype bytes = static_cast<qsizetype>(codes.dims()) * static_cast<qsizetype>(sizeof(float));
    while (q.next()) {
        const QByteArray blob = q.blob(1);
        if (blob.size() != bytes)
            continue;
        const std::vector<float> v = vectorFromBlob(blob);
        codes.add(q.integer(0), v.data());
    }
}

// Writes the index under its final name by way of a private temporary file, flushed
// before the rename: a reader finds the whole file or none.
bool saveAtomically(const VectorCodes& codes, const QString& folder, const QString& name) {
    QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/.building-XXXXXX"));
    // mkstemp replaces the XXXXXX in pattern in place and creates the file, so temp names the file
    // actually opened.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    const std::string temp = pattern.toStdString();
    const bool flushed = codes.writeTo(fd) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !flushed) {
        ::unlink(temp.c_str());
        return false;
    }
    const QByteArray target = QFile::encodeName(folder + QLatin1Char('/') + name);
    // rename replaces any file of the target name in one step within the folder; the folder's own
    // fsync below makes the new name durable, and a failure there is ignored.
    if (::rename(temp.c_str(), target.constData()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Older index files, files of the graph index earlier releases kept here, and temporaries
// a killed writer left (an hour is far longer than any build takes to write), go once a
// newer index is in place.
void removeOthers(const QString& folder, const QString& keep) {
    QDir dir(folder);
    // QDir::Hidden is needed because temporary names start with a dot.
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        if (f.fileName() == keep)
            continue;
        if (parseIndexFileName(f.fileName()) ||
            (f.fileName().startsWith(QLatin1String("hnsw-")) && f.fileName().endsWith(QLatin1String(".index"))) ||
            (f.fileName().startsWith(QLatin1String(".building-")) &&
             f.lastModified().secsTo(QDateTime::currentDateTime()) > 3600))
            QFile::remove(f.absoluteFilePath());
    }
}

} // namespace

VectorFingerprint storedVectorsFingerprint(Store& store) {
    VectorFingerprint f;
    Query q = store.db().query("SELECT COUNT(*), COALESCE(MAX(id), 0) FROM message_vectors");
    if (q.next()) {
        f.count = q.integer(0);
        f.lastRowId = q.integer(1);
    }
    Query newest = store.db().query(
        "SELECT length(vector) FROM message_vectors ORDER BY id DESC LIMIT 1");
    // Dimensions come from the newest row's blob: 3072 bytes give 768. With an empty table the
    // COALESCE yields a last row id of 0.
    if (newest.next())
        f.dims = static_cast<int>(newest.integer(0) / static_cast<qint64>(sizeof(float)));
    return f;
}

QString indexFileName(const VectorFingerprint& f) {
    // E.g. dims 768, count 5000, last row 5123 give "codes-d768-n5000-r5123.index".
    return QStringLiteral("codes-d%1-n%2-r%3.index").arg(f.dims).arg(f.count).arg(f.lastRowId);
}

std::optional<VectorFingerprint> parseIndexFileName(const QString& name) {
    // Digit limits keep every captured number within int or qint64, and dims cannot be 0 or have a
    // leading zero.
    static const QRegularExpression pattern(
        QStringLiteral("^codes-d([1-9][0-9]{0,5})-n([0-9]{1,12})-r([0-9]{1,18})\\.index$"));
    const auto m = pattern.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    return VectorFingerprint{m.captured(2).toLongLong(), m.captured(3).toLongLong(),
                             m.captured(1).toInt()};
}

QString vectorIndexFolderOf(const QString& databasePath) {
    return QFileInfo(databasePath).absolutePath() + QStringLiteral("/vector-index");
}

void normalize(std::vector<float>& v) {
    double sum = 0;
    for (const float x : v)
        sum += double(x) * double(x);
    if (sum <= 0)
        return;
    const float scale = static_cast<float>(1.0 / std::sqrt(sum));
    for (float& x : v)
        x *= scale;
}

VectorIndex::VectorIndex(VectorCodes codes, VectorFingerprint fingerprint, Origin origin)
    : codes_(std::move(codes)), fingerprint_(fingerprint), origin_(origin) {}

std::unique_ptr<VectorIndex> VectorIndex::openFor(Store& store, const QString& folder) {
    // Fingerprint and rows from one moment, while the embed job may be adding vectors.
    ReadSnapshot snapshot(store.db());
    // Both values are read inside the snapshot, so new rows added meanwhile leave the file name
    // and the rows read consistent.
    const VectorFingerprint now = storedVectorsFingerprint(store);
    if (now.count == 0 || now.dims <= 0)
        return nullptr;
    QString error;
    if (!ensurePrivateFolder(folder, &error))
        return nullptr;
    const QString wanted = indexFileName(now);

    std::optional<VectorFingerprint> older;
    QString olderPath;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) {
        const auto fp = parseIndexFileName(f.fileName());
        if (!fp)
            continue;
        if (*fp == now) {
            // A size at or below count is accepted because addRows can skip rows of another
            // length.
            if (auto codes = VectorCodes::readFrom(f.absoluteFilePath(), now.dims);
                codes && codes->size() <= static_cast<std::size_t>(now.count))
                return std::unique_ptr<VectorIndex>(new VectorIndex(std::move(*codes), now, Origin::Loaded));
            QFile::remove(f.absoluteFilePath()); // unreadable: built again below
            continue;
        }
        // Among files of the same dimensions with a lower row id and a lower count, the one with
        // the highest row id is kept.
        if (fp->dims == now.dims && fp->lastRowId < now.lastRowId && fp->count < now.count &&
            (!older || fp->lastRowId > older->lastRowId)) {
            older = fp;
            olderPath = f.absoluteFilePath();
        }
    }

    std::optional<VectorCodes> codes;
    Origin origin = Origin::Rebuilt;
    try {
        if (older) {
            // Extending is sound only when nothing the old file holds has gone since: every
            // row above its newest id is new, so the rows added must make up the difference.
            Query added = store.db().query("SELECT COUNT(*) FROM message_vectors WHERE id > ?1");
            added.bind(1, older->lastRowId);
            // Old file n=5000 r=5123, now n=5200 r=5400: exactly 200 rows must lie above 5123,
            // otherwise some old rows were deleted and the index is rebuilt.
            if (added.next() && added.integer(0) == now.count - older->count) {
                codes = VectorCodes::readFrom(olderPath, now.dims);
                if (codes && codes->size() == static_cast<std::size_t>(older->count)) {
                    codes->reserve(static_cast<std::size_t>(now.count));
                    addRows(store, *codes, older->lastRowId);
                    origin = Origin::Extended;
                } else {
                    codes.reset();
                }
            }
        }
        if (!codes) {
            codes.emplace(now.dims);
            codes->reserve(static_cast<std::size_t>(now.count));
            addRows(store, *codes, 0);
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory while building yields no index rather than a partial one.
        return nullptr;
    }
    // A failed save still returns the index built in memory, and older files are then kept.
    if (saveAtomically(*codes, folder, wanted))
        removeOthers(folder, wanted);
    return std::unique_ptr<VectorIndex>(new VectorIndex(std::move(*codes), now, origin));
}

std::vector<std::pair<qint64, float>> VectorIndex::nearest(const std::vector<float>& query,
                                                           std::size_t k) const {
    // A query of the wrong length returns no results; its length does not matter, since scores are
    // cosines.
    if (static_cast<int>(query.size()) != fingerprint_.dims)
        return {};
    return codes_.nearest(query.data(), k);
}

} // namespace mimora::helper
