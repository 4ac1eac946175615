// The vector index on random data: build time, memory, query p50/p95 and recall@10
// against an exact scan of the same vectors.
//
//   ann_bench [N] [queries] [candidate-share,...]
//
// Random 768-dimension vectors are the hard case (no structure to exploit, all distances
// nearly equal), so figures here are a floor for real embeddings.
#include "recall/VectorCodes.h"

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
constexpr int kDims = 768;
constexpr std::size_t kK = 10;

// Returns elapsed steady-clock time as fractional seconds, so sub-millisecond query times survive
// the later conversion to milliseconds.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the VmRSS line of /proc/self/status, whose figure is in kB. strtol starts just past the
// six characters of "VmRSS:" and skips the spaces before the number. If no such line is found, it
// returns 0.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Standard-normal coordinates scaled to length 1 give directions spread evenly over the sphere.
// The squared norm is summed in double so 768 float terms lose little precision.
void randomUnitVector(std::mt19937_64& rng, float* out) {
    std::normal_distribution<float> normal;
    double norm = 0;
    for (int i = 0; i < kDims; ++i) {
        out[i] = normal(rng);
        norm += double(out[i]) * out[i];
    }
    const float scale = float(1.0 / std::sqrt(norm));
    for (int i = 0; i < kDims; ++i)
        out[i] *= scale;
}

// Eight running sums, so the compiler can keep them in vector registers.
float dot(const float* a, const float* b) {
    float sum[8] = {};
    // Steps by 8 with no tail loop, so kDims must be a multiple of 8; 768 gives 96 steps.
    for (int i = 0; i < kDims; i += 8)
        for (int j = 0; j < 8; ++j)
            sum[j] += a[i + j] * b[i + j];
    return ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
}

// Splits on commas and converts each item, so "0.01,0.05" gives {0.01, 0.05}. std::stod throws on
// an item that is not a number.
std::vector<double> parseList(const char* text) {
    std::vector<double> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(std::stod(item));
    return out;
}

// Each thread runs work(t) with its own index t. All threads are joined before returning, so
// whatever they wrote is visible to the caller afterwards.
template <typename Work>
void onThreads(unsigned n, Work work) {
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < n; ++t)
        workers.emplace_back(work, t);
    for (auto& w : workers)
        w.join();
}

} // namespace

int main(int argc, char** argv) {
    using namespace mimora::helper;
    const std::size_t n = argc > 1 ? std::stoul(argv[1]) : 1000000;
    const std::size_t queries = argc > 2 ? std::stoul(argv[2]) : 200;
    const std::vector<double> shares =
        argc > 3 ? parseList(argv[3]) : std::vector<double>{kCandidateShare};
    // hardware_concurrency may report 0, so at least one thread is used.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::printf("N=%zu dims=%d queries=%zu cores=%u\n", n, kDims, queries, threads);

    // The data set, made on every core; it stays for the exact answers.
    std::vector<float> data(n * kDims);
    // Thread t fills vectors t, t+threads, t+2·threads and so on, so no two threads write the same
    // slot. Each thread has its own seed, so the data set changes with the core count.
    onThreads(threads, [&](unsigned t) {
        std::mt19937_64 rng(1000 + t);
        for (std::size_t i = t; i < n; i += threads)
            randomUnitVector(rng, &data[i * kDims]);
    });

    // Taken just before the build, so the difference printed below is roughly what the index
    // added.
    const long rssBefore = residentKb();
    const auto buildStart = Clock::now();
    VectorCodes codes(kDims);
    codes.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        codes.add(static_cast<qint64>(i), &data[i * kDims]);
    const double buildSeconds = secondsSince(buildStart);
    std::printf("build: %.1f s (%.0f vectors/s)\n", buildSeconds, double(n) / buildSeconds);
    // The float figure is n × 768 × 4 bytes; for the default 1,000,000 vectors that is about 2930
    // MB.
    std::printf("memory: index %.0f MB (resident +%.0f MB); the float vectors would be %.0f MB\n",
                double(codes.bytes()) / 1048576.0, double(residentKb() - rssBefore) / 1024.0,
                double(n) * kDims * 4 / 1048576.0);

    // The queries use a fixed seed of their own, so they are the same whatever the core count.
    std::mt19937_64 rng(7);
    std::vector<float> qs(queries * kDims);
    for (std::size_t q = 0; q < queries; ++q)
        randomUnitVector(rng, &qs[q * kDims]);

    // Exact answers: every vector scored against every query, the queries shared out.
    std::vector<std::vector<qint64>> truth(queries);
    const auto exactStart = Clock::now();
    onThreads(threads, [&](unsigned t) {
        for (std::size_t q = t; q < queries; q += threads) {
            // best is kept sorted highest first and holds at most kK entries. Once it is full, a
            // score enters only if it beats the current tenth best; it is then appended, re-sorted
            // and the list trimmed.
            std::vector<std::pair<float, qint64>> best;
            const float* query = &qs[q * kDims];
            for (std::size_t i = 0; i < n; ++i) {
                const float s = dot(query, &data[i * kDims]);
                if (best.size() < kK || s > best.back().first) {
                    best.emplace_back(s, static_cast<qint64>(i));
                    std::sort(best.begin(), best.end(), std::greater<>());
                    if (best.size() > kK)
                        best.pop_back();
                }
            }
            for (const auto& b : best)
                truth[q].push_back(b.second);
        }
    });
    // Wall time multiplied by the thread count, divided by the queries, estimates one core's time
    // per query. This assumes every thread was busy for the whole scan.
    std::printf("exact scan: %.1f ms per query on one core\n",
                secondsSince(exactStart) * 1000.0 * threads / double(queries));

    for (const double share : shares) {
        std::vector<double> ms;
        std::size_t found = 0;
        for (std::size_t q = 0; q < queries; ++q) {
            const auto start = Clock::now();
            const auto result = codes.nearest(&qs[q * kDims], kK, share);
            ms.push_back(secondsSince(start) * 1000.0);
            // Counts how many of the returned ids appear among the exact ten; recall is found /
            // (queries × 10).
            for (const auto& [id, similarity] : result)
                if (std::find(truth[q].begin(), truth[q].end(), id) != truth[q].end())
                    ++found;
        }
        std::sort(ms.begin(), ms.end());
        // For 200 queries, p50 is ms[100] and p95 is ms[190]. The min() keeps the p95 index in
        // range for very small query counts.
        std::printf("candidate share %.3f: p50 %.2f ms, p95 %.2f ms, recall@10 %.3f\n", share,
                    ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)],
                    double(found) / double(queries * kK));
    }
    return 0;
}
