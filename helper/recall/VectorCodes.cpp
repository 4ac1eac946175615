/*
 * Encodes float vectors as sign bits, int8 levels and one scale per vector, and finds nearest
 * neighbours in two passes over those arrays. add appends to four parallel arrays (ids_, signs_
 * with words_ words a vector, levels_ with dims_ bytes a vector, scales_), so position i in each
 * belongs to the same vector. nearest first gives every vector a key from its sign words, counts
 * the keys in a histogram and picks a threshold, then rescores only the vectors at or above it
 * with an int8 dot product. writeTo and readFrom move the same four arrays in the same order
 * behind a fixed header.
 */
#include "recall/VectorCodes.h"

#include "common/WriteAll.h"
#include "recall/VectorKernels.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace mimora::helper {

namespace {

constexpr char kMagic[8] = {'M', 'I', 'M', 'O', 'R', 'A', 'V', 'Q'};
constexpr std::uint32_t kFormat = 1;

// Written and read as the raw bytes of the struct, so its field order, its sizes and the machine's
// byte order are part of the file format.
struct Header {
    char magic[8];
    std::uint32_t format;
    std::uint32_t dims;
    std::uint64_t count;
};

// Below this many vectors one core scans faster than two can be started.
constexpr std::size_t kParallelFrom = 65536;
// Keys are made and counted in runs that stay in the cache.
constexpr std::size_t kRun = 4096;

// A hardware_concurrency of 0 is clamped to 1, so the result is never zero and onThreads always
// runs at least work(0).
unsigned searchThreads(std::size_t count) {
    if (count < kParallelFrom)
        return 1;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

// Runs work(0..n-1), all but the first on threads of their own.
void onThreads(unsigned n, const std::function<void(unsigned)>& work) {
    // Thread t runs work(t) from t = 1 while the calling thread runs work(0), and all are joined
    // before returning, so references captured by work stay valid throughout.
    std::vector<std::thread> others;
    for (unsigned t = 1; t < n; ++t)
        others.emplace_back(work, t);
    work(0);
    for (auto& t : others)
        t.join();
}

template <typename T>
bool readInto(QFile& f, std::vector<T>& out, std::size_t count) {
    out.resize(count);
    const qint64 bytes = static_cast<qint64>(count * sizeof(T));
    return f.read(reinterpret_cast<char*>(out.data()), bytes) == bytes;
}

} // namespace

// dims_ is declared before words_, so it is already clamped here; words_ rounds up to whole 64-bit
// words, e.g. 768 dimensions give 12 and 100 give 2.
VectorCodes::VectorCodes(int dims) : dims_(std::max(dims, 1)), words_((dims_ + 63) / 64) {}

std::size_t VectorCodes::bytes() const {
    return ids_.size() * sizeof(qint64) + signs_.size() * sizeof(std::uint64_t) + levels_.size() +
           scales_.size() * sizeof(float);
}

void VectorCodes::reserve(std::size_t count) {
    ids_.reserve(count);
    signs_.reserve(count * static_cast<std::size_t>(words_));
    levels_.reserve(count * static_cast<std::size_t>(dims_));
    scales_.reserve(count);
}

// Each call appends an id, words_ zeroed sign words and dims_ zeroed levels before any check, so
// the four arrays stay aligned even when the vector is then rejected.
void VectorCodes::add(qint64 id, const float* vector) {
    double sum = 0;
    float largest = 0;
    for (int j = 0; j < dims_; ++j) {
        sum += double(vector[j]) * double(vector[j]);
        largest = std::max(largest, std::fabs(vector[j]));
    }
    const double length = std::sqrt(sum);
    ids_.push_back(id);
    const std::size_t signAt = signs_.size();
    signs_.resize(signAt + static_cast<std::size_t>(words_), 0);
    const std::size_t levelAt = levels_.size();
    levels_.resize(levelAt + static_cast<std::size_t>(dims_), 0);
    // A zero vector, or one with an infinite or NaN component, keeps all-zero codes and a zero
    // scale, so its int8 score is always 0.
    if (!(length > 0) || !std::isfinite(length)) {
        scales_.push_back(0.0f);
        return;
    }
    // Unit length, then one byte a dimension at the vector's own scale.
    const float unitLargest = static_cast<float>(largest / length);
    // The largest unit component maps to ±127. For (3, 4): length 5, unitLargest 0.8, toLevel
    // 158.75, so 0.6 becomes level 95 and 0.8 becomes 127; with the scale 0.8/127 set below, 95
    // reads back as about 0.598.
    const float toLevel = 127.0f / unitLargest;
    for (int j = 0; j < dims_; ++j) {
        const float x = static_cast<float>(vector[j] / length);
        if (x > 0)
            signs_[signAt + static_cast<std::size_t>(j / 64)] |= std::uint64_t(1) << (j % 64);
        levels_[levelAt + static_cast<std::size_t>(j)] =
            static_cast<std::int8_t>(std::lrint(std::clamp(x * toLevel, -127.0f, 127.0f)));
    }
    scales_.push_back(unitLargest / 127.0f);
}

std::vector<std::pair<qint64, float>> VectorCodes::nearest(const float* query, std::size_t k,
                                                            double share) const {
    std::vector<std::pair<qint64, float>> out;
    const std::size_t n = ids_.size();
    if (n == 0 || k == 0)
        return out;
    float reach = 0;
    double squares = 0;
    for (int j = 0; j < dims_; ++j) {
        reach = std::max(reach, std::fabs(query[j]));
        squares += double(query[j]) * double(query[j]);
    }
    if (!(reach > 0) || !std::isfinite(reach) || !std::isfinite(squares))
        return out;

    // The query in 4-bit levels over [-reach, reach], as four bit planes, and in int8.
    const float step = 2 * reach / 15;
    // Levels 0 to 15 cover [-reach, reach] in 15 steps; bit p of a level goes into plane p, and
    // the planes lie one after another, words_ words each. With reach 1, a component of -1 becomes
    // level 0 and 1 becomes level 15.
    std::vector<std::uint64_t> planes(4 * static_cast<std::size_t>(words_), 0);
    std::vector<std::int8_t> levels(static_cast<std::size_t>(dims_));
    for (int j = 0; j < dims_; ++j) {
        const long level = std::clamp(std::lrint((query[j] + reach) / step), 0L, 15L);
        for (int p = 0; p < 4; ++p)
            if (level & (1L << p))
                planes[static_cast<std::size_t>(p * words_ + j / 64)] |= std::uint64_t(1) << (j % 64);
        levels[static_cast<std::size_t>(j)] =
            static_cast<std::int8_t>(std::lrint(std::clamp(query[j] * 127.0f / reach, -127.0f, 127.0f)));
    }
    // Scores are cosines whatever the query's length.
    const float queryScale = static_cast<float>(reach / 127.0 / std::sqrt(squares));

    // First stage: every vector's key, and how many vectors have each key.
    const unsigned threads = searchThreads(n);
    // count is indexed by key minus lowest, so every key signPlaneKeys writes must lie in
    // [-15·dims, 15·dims]; at 768 dimensions that gives 23041 bins.
    const int lowest = -15 * dims_;
    const std::size_t bins = static_cast<std::size_t>(30 * dims_ + 1);
    // Kept from one search to the next on the same thread: a fresh block of this size
    // would be faulted in page by page on every search.
    thread_local std::vector<std::int32_t> keyBuffer;
    // The buffer only grows and is indexed by vector position; each thread writes only the keys of
    // its own part, so no two threads write the same element.
    if (keyBuffer.size() < n)
        keyBuffer.resize(n);
    std::int32_t* const keys = keyBuffer.data();
    std::vector<std::vector<std::uint32_t>> counts(threads);
    // Contiguous, nearly equal parts: with n = 100000 and 4 threads, thread 1 gets positions 25000
    // to 50000, and the last part ends at n.
    const auto part = [&](unsigned t) { return std::pair(n * t / threads, n * (t + 1) / threads); };
    onThreads(threads, [&](unsigned t) {
        auto& count = counts[t];
        count.assign(bins, 0);
        const auto [begin, end] = part(t);
        for (std::size_t from = begin; from < end; from += kRun) {
            const std::size_t to = std::min(end, from + kRun);
            signPlaneKeys(signs_.data(), words_, from, to, planes.data(), keys + from);
            for (std::size_t i = from; i < to; ++i)
                ++count[static_cast<std::size_t>(keys[i] - lowest)];
        }
    });
    // For n = 1000000, k = 10 and share 0.02 this is max(2000, 20000) = 20000; the min keeps it at
    // most n.
    const std::size_t wanted = std::min(
        n, std::max(k * kCandidatesPerResult, static_cast<std::size_t>(std::ceil(double(n) * share))));
    std::size_t taken = 0;
    std::size_t bin = bins;
    // Walks down from the highest key, summing every thread's counts, until at least wanted
    // vectors are covered. The last bin taken sets the threshold, so ties in that bin can let more
    // than wanted through, and wanted = n ends at the lowest key.
    while (bin > 0 && taken < wanted) {
        --bin;
        for (const auto& count : counts)
            taken += count[bin];
    }
    const std::int32_t threshold = static_cast<std::int32_t>(bin) + lowest;

    // Second stage: the candidates scored in int8, the best k kept by each thread.
    using Scored = std::pair<float, std::size_t>;
    std::vector<std::vector<Scored>> best(threads);
    onThreads(threads, [&](unsigned t) {
        auto& mine = best[t];
        const auto worse = [](const Scored& a, const Scored& b) { return a.first > b.first; };
        const auto [begin, end] = part(t);
        std::vector<std::size_t> candidates;
        for (std::size_t i = begin; i < end; ++i)
            if (keys[i] >= threshold)
                candidates.push_back(i);
        // The candidates lie far apart: their bytes are asked for a few vectors ahead.
        constexpr std::size_t kAhead = 8;
        const std::size_t row = static_cast<std::size_t>(dims_);
        const auto fetch = [&](std::size_t i) {
            const std::int8_t* p = levels_.data() + i * row;
            for (std::size_t at = 0; at < row; at += 64)
                __builtin_prefetch(p + at);
        };
        for (std::size_t c = 0; c < std::min(kAhead, candidates.size()); ++c)
            fetch(candidates[c]);
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            if (c + kAhead < candidates.size())
                fetch(candidates[c + kAhead]);
            const std::size_t i = candidates[c];
            // scales_[i] undoes the stored vector's level scaling and queryScale the query's
            // scaling and length, so the product estimates the cosine.
            const float score = float(dotInt8(levels_.data() + i * static_cast<std::size_t>(dims_),
                                              levels.data(), dims_)) *
                                scales_[i] * queryScale;
            if (mine.size() < k) {
                mine.emplace_back(score, i);
                std::push_heap(mine.begin(), mine.end(), worse);
            } else if (score > mine.front().first) {
                std::pop_heap(mine.begin(), mine.end(), worse);
                mine.back() = {score, i};
                std::push_heap(mine.begin(), mine.end(), worse);
            }
        }
    });
    std::vector<Scored> all;
    for (const auto& mine : best)
        all.insert(all.end(), mine.begin(), mine.end());
    // Up to threads·k entries are merged; equal scores are ordered by lower position, so results
    // repeat from run to run.
    std::sort(all.begin(), all.end(), [](const Scored& a, const Scored& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (all.size() > k)
        all.resize(k);
    out.reserve(all.size());
    for (const auto& [score, i] : all)
        out.emplace_back(ids_[i], score);
    return out;
}

bool VectorCodes::writeTo(int fd) const {
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.format = kFormat;
    h.dims = static_cast<std::uint32_t>(dims_);
    h.count = ids_.size();
    // Stops at the first failed write; the array order here must match the order readFrom reads
    // them in.
    return writeAll(fd, &h, sizeof h) && writeAll(fd, ids_.data(), ids_.size() * sizeof(qint64)) &&
           writeAll(fd, signs_.data(), signs_.size() * sizeof(std::uint64_t)) &&
           writeAll(fd, levels_.data(), levels_.size()) &&
           writeAll(fd, scales_.data(), scales_.size() * sizeof(float));
}

std::optional<VectorCodes> VectorCodes::readFrom(const QString& path, int dims) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Header h{};
    if (f.read(reinterpret_cast<char*>(&h), sizeof h) != qint64(sizeof h) ||
        std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.format != kFormat ||
        h.dims != static_cast<std::uint32_t>(dims) || dims <= 0)
        return std::nullopt;
    VectorCodes codes(dims);
    // Bytes one vector takes in the file; at 768 dimensions, 8 + 12·8 + 768 + 4 = 876.
    const std::uint64_t perVector = sizeof(qint64) + std::uint64_t(codes.words_) * sizeof(std::uint64_t) +
                                    std::uint64_t(dims) + sizeof(float);
    const std::uint64_t body = static_cast<std::uint64_t>(f.size()) - sizeof h;
    // The first test rejects a count whose product with perVector would overflow; the second
    // requires the body to hold exactly count vectors, with no bytes left over.
    if (h.count > body / perVector || h.count * perVector != body)
        return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(h.count);
    if (!readInto(f, codes.ids_, n) || !readInto(f, codes.signs_, n * std::size_t(codes.words_)) ||
        !readInto(f, codes.levels_, n * std::size_t(dims)) || !readInto(f, codes.scales_, n))
        return std::nullopt;
    return codes;
}

} // namespace mimora::helper
