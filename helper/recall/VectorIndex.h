#pragma once

#include "recall/VectorCodes.h"

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mimora::helper {

class Store;

// Which stored vectors an index file holds. Vector rows get ever-growing ids (never
// reused), so the count and the newest id together change with every insert and every
// delete: an index whose fingerprint differs from the table's is stale.
struct VectorFingerprint {
    qint64 count = 0;
    qint64 lastRowId = 0;
    int dims = 0;
    bool operator==(const VectorFingerprint&) const = default;
};
VectorFingerprint storedVectorsFingerprint(Store& store);

// The index file's name carries its fingerprint, so a file is current exactly when its
// name matches the table, and a file written by rename is complete or absent.
QString indexFileName(const VectorFingerprint& f);
std::optional<VectorFingerprint> parseIndexFileName(const QString& name);

// Where the index lives for a database: a folder beside it.
QString vectorIndexFolderOf(const QString& databasePath);

// Vectors are compared by cosine similarity: stored and queried as unit vectors.
void normalize(std::vector<float>& v);

// An approximate-nearest-neighbour index over the stored message vectors, labelled by
// message id: their compact codes (VectorCodes), kept in a file beside the database.
class VectorIndex {
public:
    enum class Origin { Loaded, Extended, Rebuilt };

    // The index for the vectors stored now: the matching file when there is one; an older
    // file extended when vectors were only added since; otherwise rebuilt from the table.
    // A new or extended index is written beside the database (atomically; older files
    // removed). Null when no vector is stored. Throws SqliteError.
    static std::unique_ptr<VectorIndex> openFor(Store& store, const QString& folder);

    VectorIndex(const VectorIndex&) = delete;
    VectorIndex& operator=(const VectorIndex&) = delete;

    const VectorFingerprint& fingerprint() const { return fingerprint_; }
    Origin origin() const { return origin_; }

    // The k nearest messages to a unit query vector: (message id, cosine similarity),
    // most similar first. Empty when the query's size does not match.
    std::vector<std::pair<qint64, float>> nearest(const std::vector<float>& query,
                                                  std::size_t k) const;

private:
    VectorIndex(VectorCodes codes, VectorFingerprint fingerprint, Origin origin);

    VectorCodes codes_;
    VectorFingerprint fingerprint_;
    Origin origin_;
};

} // namespace mimora::helper
