// The vector index on random data: build time, memory, query p50/p95 and recall@10
// against an exact scan of the same vectors.
//
//   ann_bench [N] [queries] [M] [ef_construction] [ef_search,...] [threads]
//
// Random 768-dimension vectors are the hard case for a graph index (no structure to
// exploit), so figures here are a floor for real embeddings.
#include "recall/VectorIndex.h"

#include <hnswlib/hnswlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

void randomUnitVector(std::mt19937_64& rng, float* out, int dims) {
    std::normal_distribution<float> normal;
    double norm = 0;
    for (int i = 0; i < dims; ++i) {
        out[i] = normal(rng);
        norm += double(out[i]) * out[i];
    }
    const float scale = float(1.0 / std::sqrt(norm));
    for (int i = 0; i < dims; ++i)
        out[i] *= scale;
}

std::vector<size_t> parseList(const char* text) {
    std::vector<size_t> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(std::stoul(item));
    return out;
}

} // namespace

int main(int argc, char** argv) {
    using namespace mimora::helper;
    const size_t n = argc > 1 ? std::stoul(argv[1]) : 1000000;
    const size_t queries = argc > 2 ? std::stoul(argv[2]) : 200;
    const size_t m = argc > 3 ? std::stoul(argv[3]) : kIndexM;
    const size_t efConstruction = argc > 4 ? std::stoul(argv[4]) : kIndexEfConstruction;
    const std::vector<size_t> efSearch =
        argc > 5 ? parseList(argv[5]) : std::vector<size_t>{kIndexEfSearch};
    const unsigned threads = argc > 6 ? unsigned(std::stoul(argv[6])) : 2;
    constexpr int kDims = 768;
    constexpr size_t kK = 10;

    std::printf("N=%zu dims=%d M=%zu ef_construction=%zu threads=%u queries=%zu\n", n, kDims, m,
                efConstruction, threads, queries);
    const long rssBefore = residentKb();
    hnswlib::InnerProductSpace space(kDims);
    hnswlib::HierarchicalNSW<float> index(&space, n, m, efConstruction, 42);

    // Vectors are made on the fly by each builder thread (one generator per thread), so
    // the only copy of the data set is the index's own.
    const auto buildStart = Clock::now();
    {
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                std::mt19937_64 rng(1000 + t);
                std::vector<float> v(kDims);
                for (size_t i = t; i < n; i += threads) {
                    randomUnitVector(rng, v.data(), kDims);
                    index.addPoint(v.data(), i);
                    if (t == 0 && i % 100000 == 0 && i > 0)
                        std::fprintf(stderr, "  built %zu (%.0f s)\n", i, secondsSince(buildStart));
                }
            });
        for (auto& w : workers)
            w.join();
    }
    const double buildSeconds = secondsSince(buildStart);
    const long rssAfter = residentKb();
    const double structureMb =
        double(index.max_elements_) * double(index.size_data_per_element_) / 1048576.0;
    std::printf("build: %.1f s (%.0f vectors/s)\n", buildSeconds, double(n) / buildSeconds);
    std::printf("memory: resident +%.0f MB (level-0 block %.0f MB, raw vectors %.0f MB)\n",
                double(rssAfter - rssBefore) / 1024.0, structureMb,
                double(n) * kDims * 4 / 1048576.0);

    std::mt19937_64 rng(7);
    std::vector<std::vector<float>> qs(queries, std::vector<float>(kDims));
    for (auto& q : qs)
        randomUnitVector(rng, q.data(), kDims);

    // Exact answers: every stored vector scored against every query.
    std::vector<std::vector<size_t>> truth(queries);
    const auto exactStart = Clock::now();
    for (size_t qi = 0; qi < queries; ++qi) {
        std::vector<std::pair<float, size_t>> best;
        best.reserve(kK + 1);
        for (size_t id = 0; id < index.cur_element_count; ++id) {
            const float* v = reinterpret_cast<const float*>(
                index.getDataByInternalId(static_cast<hnswlib::tableint>(id)));
            float dot = 0;
            for (int d = 0; d < kDims; ++d)
                dot += v[d] * qs[qi][d];
            if (best.size() < kK || dot > best.back().first) {
                best.emplace_back(dot, index.getExternalLabel(static_cast<hnswlib::tableint>(id)));
                std::sort(best.begin(), best.end(), std::greater<>());
                if (best.size() > kK)
                    best.pop_back();
            }
        }
        for (const auto& b : best)
            truth[qi].push_back(b.second);
    }
    std::printf("exact scan: %.1f ms per query\n", secondsSince(exactStart) * 1000.0 / double(queries));

    for (const size_t ef : efSearch) {
        index.setEf(ef);
        std::vector<double> ms;
        size_t found = 0;
        for (size_t qi = 0; qi < queries; ++qi) {
            const auto start = Clock::now();
            auto result = index.searchKnn(qs[qi].data(), kK);
            ms.push_back(secondsSince(start) * 1000.0);
            while (!result.empty()) {
                if (std::find(truth[qi].begin(), truth[qi].end(), result.top().second) !=
                    truth[qi].end())
                    ++found;
                result.pop();
            }
        }
        std::sort(ms.begin(), ms.end());
        std::printf("ef_search=%zu: p50 %.2f ms, p95 %.2f ms, recall@10 %.3f\n", ef,
                    ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)],
                    double(found) / double(queries * kK));
    }
    return 0;
}
