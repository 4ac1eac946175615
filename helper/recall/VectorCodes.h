#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace mimora::helper {

// How many vectors the first stage hands to the second: a share of all, and never fewer
// than this many per result asked for. bench/helper/ann_bench measures recall and time at
// these settings on random vectors, the hardest case.
constexpr double kCandidateShare = 0.02;
constexpr std::size_t kCandidatesPerResult = 200;

// Message vectors in two compact forms, searched in two stages by cosine similarity:
// every vector's sign bits are scored against the query's 4-bit levels (96 bytes a vector
// at 768 dimensions), and the best few percent are scored again in int8 (one byte a
// dimension). No graph to build: adding a vector costs one pass over it, and a search
// reads every sign code, split across the processor's cores.
class VectorCodes {
public:
    explicit VectorCodes(int dims);

    int dims() const { return dims_; }
    std::size_t size() const { return ids_.size(); }
    // Bytes held for the vectors.
    std::size_t bytes() const;

    void reserve(std::size_t count);
    // Adds a vector of dims() floats under an id; it is scaled to unit length first. A
    // vector of zeros is kept and matches nothing.
    void add(qint64 id, const float* vector);

    // The k nearest ids to a vector of dims() floats: (id, cosine similarity, estimated
    // from the int8 form), most similar first. `share` is the part of all vectors the first
    // stage passes on (the benchmark tries others).
    std::vector<std::pair<qint64, float>> nearest(const float* query, std::size_t k,
                                                  double share = kCandidateShare) const;

    // The file form: a header, then each array in turn. Reading refuses a file of another
    // form, size or dimension count.
    bool writeTo(int fd) const;
    static std::optional<VectorCodes> readFrom(const QString& path, int dims);

private:
    int dims_;
    int words_;
    std::vector<qint64> ids_;
    std::vector<std::uint64_t> signs_;
    std::vector<std::int8_t> levels_;
    std::vector<float> scales_;
};

} // namespace mimora::helper
