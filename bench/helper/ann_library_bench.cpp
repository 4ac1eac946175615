// Our vector index held against Faiss, in one run on the same data: build time, memory,
// single-query p50/p95 and recall@10 against an exact scan.
//
//   OMP_WAIT_POLICY=PASSIVE ann_library_bench [N] [queries] [random|clustered|both] [config,...]
//
// (Without the passive wait, OpenMP's spinning threads fight the machine's other work.)
// Debian's Faiss has no AVX2 kernels (a 768-d distance takes 3.5 times as long); configure
// with -DMIMORA_FAISS_LIBRARY=<libfaiss_avx2.a of the same release> to measure Faiss with them.
// Faiss builds on every core and answers each query on one; ours spreads a query's scan
// over every core, as the helper does.
// Configs: ours, hnsw, ivf, lsh-int8, lsh-float (all by default). Two data sets:
//  - random: unit vectors drawn uniformly on the sphere, which no embedding model makes;
//  - clustered: shaped like sentence embeddings. Every vector shares a common direction
//    (embeddings of unrelated sentences still have cosine 0.2-0.4), belongs to one of a
//    few thousand topics of unequal size, and spreads around its topic's centre along a
//    few directions of its own more than along the rest (anisotropic), then is
//    normalised. Queries are drawn the same way, so their near neighbours are near.
// All vectors are unit length, so Faiss's L2 ranks exactly as cosine similarity does.
#include "recall/VectorCodes.h"

#include <faiss/IndexFlat.h>
#include <faiss/IndexHNSW.h>
#include <faiss/IndexIVFFlat.h>
#include <faiss/IndexLSH.h>
#include <faiss/IndexRefine.h>
#include <faiss/IndexScalarQuantizer.h>
#include <faiss/impl/io.h>
#include <faiss/index_io.h>

#include <malloc.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDims = 768;
constexpr int kK = 10;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long residentKb() {
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

void normalise(float* v) {
    double norm = 0;
    for (int i = 0; i < kDims; ++i)
        norm += double(v[i]) * v[i];
    const float scale = norm > 0 ? float(1.0 / std::sqrt(norm)) : 0.0f;
    for (int i = 0; i < kDims; ++i)
        v[i] *= scale;
}

void gaussian(std::mt19937_64& rng, float* out, float sigma = 1.0f) {
    std::normal_distribution<float> normal(0.0f, sigma);
    for (int i = 0; i < kDims; ++i)
        out[i] = normal(rng);
}

template <typename Work>
void onThreads(unsigned n, Work work) {
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < n; ++t)
        workers.emplace_back(work, t);
    for (auto& w : workers)
        w.join();
}

// The topic mixture the clustered set is drawn from.
struct Topics {
    static constexpr int kCount = 3000;
    static constexpr int kAxes = 8; // directions a topic spreads along more than others
    std::vector<float> centres;     // kCount x kDims
    std::vector<float> axes;        // kCount x kAxes x kDims, unit length
    std::vector<double> weights;    // topic sizes: a few large, many small

    explicit Topics(std::mt19937_64& rng) : centres(std::size_t(kCount) * kDims),
                                            axes(std::size_t(kCount) * kAxes * kDims) {
        std::vector<float> common(kDims);
        gaussian(rng, common.data());
        normalise(common.data());
        for (int c = 0; c < kCount; ++c) {
            float* centre = &centres[std::size_t(c) * kDims];
            gaussian(rng, centre);
            normalise(centre);
            // Centres lean towards the common direction: cosine about 0.3 between topics.
            for (int i = 0; i < kDims; ++i)
                centre[i] = 0.55f * common[i] + 0.85f * centre[i];
            normalise(centre);
            for (int a = 0; a < kAxes; ++a) {
                float* axis = &axes[(std::size_t(c) * kAxes + a) * kDims];
                gaussian(rng, axis);
                normalise(axis);
            }
            weights.push_back(1.0 / std::pow(double(c + 1), 0.6));
        }
    }

    void draw(std::mt19937_64& rng, std::discrete_distribution<int>& pick, float* out) const {
        const int c = pick(rng);
        const float* centre = &centres[std::size_t(c) * kDims];
        // Isotropic noise well below the topic's own spread, then the topic's axes with
        // falling strength.
        gaussian(rng, out, 0.35f / std::sqrt(float(kDims)));
        for (int i = 0; i < kDims; ++i)
            out[i] += centre[i];
        std::normal_distribution<float> normal;
        for (int a = 0; a < kAxes; ++a) {
            const float s = 0.45f / std::sqrt(float(a + 1)) * normal(rng);
            const float* axis = &axes[(std::size_t(c) * kAxes + a) * kDims];
            for (int i = 0; i < kDims; ++i)
                out[i] += s * axis[i];
        }
        normalise(out);
    }
};

struct DataSet {
    std::vector<float> base;
    std::vector<float> queries;
};

DataSet makeData(const std::string& kind, std::size_t n, std::size_t nq, unsigned threads) {
    DataSet d;
    d.base.resize(n * kDims);
    d.queries.resize(nq * kDims);
    if (kind == "random") {
        onThreads(threads, [&](unsigned t) {
            std::mt19937_64 rng(1000 + t);
            for (std::size_t i = t; i < n; i += threads) {
                gaussian(rng, &d.base[i * kDims]);
                normalise(&d.base[i * kDims]);
            }
        });
        std::mt19937_64 rng(7);
        for (std::size_t q = 0; q < nq; ++q) {
            gaussian(rng, &d.queries[q * kDims]);
            normalise(&d.queries[q * kDims]);
        }
        return d;
    }
    std::mt19937_64 seed(42);
    const Topics topics(seed);
    onThreads(threads, [&](unsigned t) {
        std::mt19937_64 rng(2000 + t);
        std::discrete_distribution<int> pick(topics.weights.begin(), topics.weights.end());
        for (std::size_t i = t; i < n; i += threads)
            topics.draw(rng, pick, &d.base[i * kDims]);
    });
    std::mt19937_64 rng(9);
    std::discrete_distribution<int> pick(topics.weights.begin(), topics.weights.end());
    for (std::size_t q = 0; q < nq; ++q)
        topics.draw(rng, pick, &d.queries[q * kDims]);
    return d;
}

// What one index answers for one query: its ids, best first.
using Searcher = std::function<std::vector<long>(const float*)>;

struct Row {
    std::string name;
    double buildSeconds = 0;
    double indexMb = 0;    // the index's own bytes (its serialised size for Faiss)
    double residentMb = 0; // resident growth while it was built
    double p50 = 0, p95 = 0, recall = 0;
};

void measure(Row& row, const Searcher& search, const DataSet& d, std::size_t nq,
             const std::vector<std::vector<long>>& truth) {
    std::vector<double> ms;
    std::size_t found = 0;
    for (std::size_t q = 0; q < nq; ++q) {
        const auto start = Clock::now();
        const std::vector<long> ids = search(&d.queries[q * kDims]);
        ms.push_back(secondsSince(start) * 1000.0);
        const std::set<long> want(truth[q].begin(), truth[q].end());
        for (long id : ids)
            found += want.count(id);
    }
    std::sort(ms.begin(), ms.end());
    row.p50 = ms[ms.size() / 2];
    row.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    row.recall = double(found) / double(nq * kK);
}

void print(const std::string& data, std::size_t n, const Row& r) {
    std::printf("| %-9s | %7zu | %-22s | %8.1f | %9.0f | %9.0f | %8.2f | %8.2f | %6.3f |\n",
                data.c_str(), n, r.name.c_str(), r.buildSeconds, r.indexMb, r.residentMb, r.p50,
                r.p95, r.recall);
    std::fflush(stdout);
}

double serialisedMb(const faiss::Index& index) {
    faiss::VectorIOWriter writer;
    faiss::write_index(&index, &writer);
    return double(writer.data.size()) / 1048576.0;
}

std::vector<long> faissSearch(const faiss::Index& index, const float* q) {
    std::vector<float> dist(kK);
    std::vector<faiss::Index::idx_t> labels(kK);
    index.search(1, q, kK, dist.data(), labels.data());
    return {labels.begin(), labels.end()};
}

// Builds one Faiss index, reports it at each search setting, frees it.
void runFaiss(const std::string& data, const DataSet& d, std::size_t n, std::size_t nq,
              const std::vector<std::vector<long>>& truth, const std::string& name,
              const std::function<std::unique_ptr<faiss::Index>()>& build,
              const std::vector<std::pair<std::string, std::function<void(faiss::Index&)>>>& settings) {
    Row row;
    const long before = residentKb();
    const auto start = Clock::now();
    omp_set_num_threads(int(std::thread::hardware_concurrency()));
    std::unique_ptr<faiss::Index> index = build();
    // One query is one thread's work in Faiss; more threads only add their start-up.
    omp_set_num_threads(1);
    row.buildSeconds = secondsSince(start);
    row.residentMb = double(residentKb() - before) / 1024.0;
    row.indexMb = serialisedMb(*index);
    for (const auto& [label, apply] : settings) {
        apply(*index);
        row.name = name + " " + label;
        measure(row, [&](const float* q) { return faissSearch(*index, q); }, d, nq, truth);
        print(data, n, row);
    }
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(item);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::stoul(argv[1]) : 100000;
    const std::size_t nq = argc > 2 ? std::stoul(argv[2]) : 200;
    const std::string which = argc > 3 ? argv[3] : "both";
    const std::vector<std::string> configs =
        split(argc > 4 ? argv[4] : "ours,hnsw,ivf,lsh-int8,lsh-float");
    const auto wanted = [&](const std::string& c) {
        return std::find(configs.begin(), configs.end(), c) != configs.end();
    };
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::printf("N=%zu dims=%d queries=%zu cores=%u; one query per search call\n", n, kDims, nq,
                threads);
    std::printf("| data      |       N | index                  | build s  | index MB  | RSS+ MB   | p50 ms   | p95 ms   | R@10   |\n"
                "|-----------|---------|------------------------|----------|-----------|-----------|----------|----------|--------|\n");

    const std::vector<std::string> kinds =
        which == "both" ? std::vector<std::string>{"random", "clustered"} : std::vector<std::string>{which};
    for (const std::string& kind : kinds) {
        const DataSet d = makeData(kind, n, nq, threads);

        // Exact answers from Faiss's flat scan.
        std::vector<std::vector<long>> truth(nq);
        {
            faiss::IndexFlatL2 exact(kDims);
            exact.add(faiss::Index::idx_t(n), d.base.data());
            std::vector<float> dist(nq * kK);
            std::vector<faiss::Index::idx_t> labels(nq * kK);
            exact.search(faiss::Index::idx_t(nq), d.queries.data(), kK, dist.data(), labels.data());
            for (std::size_t q = 0; q < nq; ++q)
                truth[q].assign(labels.begin() + long(q * kK), labels.begin() + long((q + 1) * kK));
        }

        if (wanted("ours")) {
            using mimora::helper::VectorCodes;
            Row row;
            const long before = residentKb();
            const auto start = Clock::now();
            auto codes = std::make_unique<VectorCodes>(kDims);
            codes->reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                codes->add(qint64(i), &d.base[i * kDims]);
            row.buildSeconds = secondsSince(start);
            row.residentMb = double(residentKb() - before) / 1024.0;
            row.indexMb = double(codes->bytes()) / 1048576.0;
            for (const double share : {mimora::helper::kCandidateShare, 0.05}) {
                char label[64];
                std::snprintf(label, sizeof label, "ours share %.2f", share);
                row.name = label;
                measure(row, [&](const float* q) {
                    std::vector<long> ids;
                    for (const auto& [id, s] : codes->nearest(q, kK, share))
                        ids.push_back(long(id));
                    return ids;
                }, d, nq, truth);
                print(kind, n, row);
            }
        }
        if (wanted("hnsw")) {
            runFaiss(kind, d, n, nq, truth, "hnsw M32",
                     [&] {
                         auto index = std::make_unique<faiss::IndexHNSWFlat>(kDims, 32);
                         index->hnsw.efConstruction = 40;
                         index->add(faiss::Index::idx_t(n), d.base.data());
                         return std::unique_ptr<faiss::Index>(std::move(index));
                     },
                     {{"ef64", [](faiss::Index& i) { static_cast<faiss::IndexHNSWFlat&>(i).hnsw.efSearch = 64; }},
                      {"ef128", [](faiss::Index& i) { static_cast<faiss::IndexHNSWFlat&>(i).hnsw.efSearch = 128; }},
                      {"ef256", [](faiss::Index& i) { static_cast<faiss::IndexHNSWFlat&>(i).hnsw.efSearch = 256; }}});
        }
        if (wanted("ivf")) {
            // sqrt(N) lists, trained on 30 vectors a list: k-means stays within minutes here.
            const std::size_t nlist = std::size_t(std::sqrt(double(n)));
            runFaiss(kind, d, n, nq, truth, "ivf" + std::to_string(nlist),
                     [&] {
                         auto quantizer = new faiss::IndexFlatL2(kDims);
                         auto index = std::make_unique<faiss::IndexIVFFlat>(quantizer, kDims, nlist);
                         index->own_fields = true;
                         const std::size_t sample = std::min(n, nlist * 30);
                         index->train(faiss::Index::idx_t(sample), d.base.data());
                         index->add(faiss::Index::idx_t(n), d.base.data());
                         return std::unique_ptr<faiss::Index>(std::move(index));
                     },
                     {{"np8", [](faiss::Index& i) { static_cast<faiss::IndexIVFFlat&>(i).nprobe = 8; }},
                      {"np32", [](faiss::Index& i) { static_cast<faiss::IndexIVFFlat&>(i).nprobe = 32; }}});
        }
        // Sign bits searched by Hamming distance, the best k * factor re-ranked: the same
        // two stages as ours, with Faiss's kernels.
        const auto lsh = [&](bool int8) {
            return [&, int8] {
                auto base = new faiss::IndexLSH(kDims, kDims, false, false);
                faiss::Index* refine = int8 ? static_cast<faiss::Index*>(new faiss::IndexScalarQuantizer(
                                                  kDims, faiss::ScalarQuantizer::QT_8bit))
                                            : new faiss::IndexFlatL2(kDims);
                auto index = std::make_unique<faiss::IndexRefine>(base, refine);
                index->own_fields = index->own_refine_index = true;
                index->train(faiss::Index::idx_t(std::min<std::size_t>(n, 50000)), d.base.data());
                index->add(faiss::Index::idx_t(n), d.base.data());
                return std::unique_ptr<faiss::Index>(std::move(index));
            };
        };
        // Ours passes 2% (at least 200 per result) to its second stage: the same here.
        const float factor = float(std::max<std::size_t>(200, n / 50 / kK));
        const std::vector<std::pair<std::string, std::function<void(faiss::Index&)>>> refineSettings = {
            {"x" + std::to_string(int(factor)), [factor](faiss::Index& i) { static_cast<faiss::IndexRefine&>(i).k_factor = factor; }},
            {"x" + std::to_string(int(factor * 2.5f)), [factor](faiss::Index& i) { static_cast<faiss::IndexRefine&>(i).k_factor = factor * 2.5f; }}};
        if (wanted("lsh-int8"))
            runFaiss(kind, d, n, nq, truth, "bits+int8", lsh(true), refineSettings);
        if (wanted("lsh-float"))
            runFaiss(kind, d, n, nq, truth, "bits+float", lsh(false), refineSettings);
    }
    return 0;
}
