// What masking secrets costs per MB of chat text, by the kind of text:
//  - prose: no word any rule starts from, so each message costs the one pass of the
//    rules' triggers;
//  - code: assignments, URLs, "token" and "password" in names, but no secret: every
//    rule whose trigger fires reads the message again and finds nothing;
//  - with secrets: the code text with a real-format key or password in one message of
//    twenty.
// Messages are 1.5 KB, about the middle of an exported chat's; the figure to read is
// "time_per_MB".
#include "BenchVocabulary.h"
#include "privacy/SecretMasker.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMessageBytes = 1500;
constexpr std::size_t kCorpusBytes = std::size_t{8} << 20;

const char* const kCodeLines[] = {
    "def connect(host, password=None):\n",
    "    token = tokens[i]  # the next token of the stream\n",
    "    url = f\"https://{host}:5432/db?sslmode=require\"\n",
    "const apiKey = process.env.OPENAI_API_KEY;\n",
    "interface Login { password: string; token: string }\n",
    "max_tokens=4096 temperature=0.2\n",
    "git clone https://github.com/example/project.git && cd project\n",
};

const char* const kSecrets[] = {
    "export OPENAI_API_KEY=sk-proj-Ab3dEAb3dEAb3dEAb3dEAb3dEAb3dEAb3dEAb3dE\n",
    "DATABASE_URL=postgres://app:S3cret!pw@db.internal:5432/prod\n",
    "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\n",
    "Authorization: Bearer ghp_R2d2C3poR2d2C3poR2d2C3poR2d2C3poabcd\n",
};

enum class Kind { Prose, Code, WithSecrets };

std::vector<std::string> corpus(Kind kind) {
    const std::vector<QString> words = mimora::bench::makeVocabulary(20000);
    std::discrete_distribution<int> rank = mimora::bench::zipfRanks(20000);
    std::mt19937 random(7);
    std::vector<std::string> messages;
    std::size_t total = 0;
    for (int n = 0; total < kCorpusBytes; ++n) {
        std::string m;
        while (m.size() < kMessageBytes) {
            if (kind != Kind::Prose && random() % 4 == 0)
                m += kCodeLines[random() % std::size(kCodeLines)];
            else
                m += words[static_cast<std::size_t>(rank(random))].toStdString() + ' ';
        }
        if (kind == Kind::WithSecrets && n % 20 == 0)
            m += kSecrets[(n / 20) % std::size(kSecrets)];
        total += m.size();
        messages.push_back(std::move(m));
    }
    return messages;
}

void maskCorpus(benchmark::State& state, Kind kind) {
    const std::vector<std::string> messages = corpus(kind);
    std::size_t bytes = 0;
    for (const std::string& m : messages)
        bytes += m.size();
    std::string scratch;
    mimora::helper::privacy::maskSecrets(scratch); // the rules compile once, outside
    std::int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const std::string& m : messages) {
            scratch = m;
            found += mimora::helper::privacy::maskSecrets(scratch);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    const double megabytes = static_cast<double>(bytes) / (1 << 20);
    state.counters["time_per_MB"] = benchmark::Counter(
        megabytes * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["secrets"] = static_cast<double>(found);
}

// The copy into `scratch` alone, to read the masking's share off the figures above.
void copyOnly(benchmark::State& state) {
    const std::vector<std::string> messages = corpus(Kind::Code);
    std::size_t bytes = 0;
    for (const std::string& m : messages)
        bytes += m.size();
    std::string scratch;
    for (auto _ : state)
        for (const std::string& m : messages) {
            scratch = m;
            benchmark::DoNotOptimize(scratch.data());
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(maskCorpus, prose, Kind::Prose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(maskCorpus, code, Kind::Code)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(maskCorpus, with_secrets, Kind::WithSecrets)->Unit(benchmark::kMillisecond);
BENCHMARK(copyOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
