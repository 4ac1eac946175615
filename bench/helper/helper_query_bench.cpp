// How fast the helper answers the popover's status questions: one `ui` query over the
// socket (connect included, through the application's own socket client) against the same
// query through the command line, in one run; and a burst of 1,000 connections open at
// once, each of which must get its answer.
//
// The store holds a history of realistic size: 5,000 sessions and 100 pins.

#include "HelperProcess.h"
#include "RawSocket.h"
#include "backend/BackendRunner.h"
#include "backend/HelperSocketClient.h"
#include "commands/Queries.h"
#include "common/IsoTime.h"
#include "common/Paths.h"
#include "store/Store.h"
#include "support/TempHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace mimora;
using namespace mimora::test;

namespace {

// kBurst descriptors are open at the same moment, which is why main raises the open-file limit.
constexpr int kSessions = 5000;
constexpr int kPins = 100;
constexpr int kBurst = 1000;

// The store is filled and committed before the daemon starts, so the daemon serves the full
// history from its first query.
struct BenchEnv {
    TempHome home;
    Profile profile = home.linuxProfile();
    std::unique_ptr<DaemonProcess> daemon;

    BenchEnv() {
        QString error;
        helper::ensurePrivateFolder(profile.dataFolder, &error);
        helper::Store store(helper::databasePathOf(profile));
        const qint64 now = helper::nowSeconds();
        const char* sources[] = {"claude", "chatgpt", "codex", "gemini"};
        helper::Transaction t(store.db());
        // Every seventh session (i % 7 == 0) gets an empty title. Ages grow by an hour per index.
        for (int i = 0; i < kSessions; ++i)
            store.putSession({QStringLiteral("s%1").arg(i), QLatin1String(sources[i % 4]),
                              i % 7 == 0 ? QString() : QStringLiteral("Session %1").arg(i),
                              now - i * 3600, now - i * 3000, 12});
        for (int i = 0; i < kPins; ++i) {
            helper::PinRecord p;
            p.pinId = QStringLiteral("p%1").arg(i);
            // Pin i points at session i * 13. The highest, i = 99, gives s1287, which exists.
            p.sessionId = QStringLiteral("s%1").arg(i * 13);
            p.source = QLatin1String(sources[i % 4]);
            p.title = QStringLiteral("Pinned section %1").arg(i);
            p.summary = QStringLiteral("A two-sentence summary of what was decided. And why.");
            p.tags = {QStringLiteral("work"), QStringLiteral("notes")};
            p.createdAt = helper::isoUtc(now - i * 600);
            p.scope = QStringLiteral("section");
            store.putPin(p);
        }
        t.commit();
        daemon = std::make_unique<DaemonProcess>(home.path());
        // Without a serving daemon no socket benchmark can mean anything, so the whole program
        // exits.
        if (!daemon->waitUntilServing(profile.helperSocket)) {
            std::fprintf(stderr, "the daemon did not start\n");
            std::exit(1);
        }
    }
};

// Set in main after the environment is built and cleared after the run. The benchmarks read the
// store and socket through it.
BenchEnv* env = nullptr;

// Per-query latencies as counters: the median is the figure to quote, the 99th
// percentile shows the tail.
void reportLatencies(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    // Sorted indices: with 1000 samples the median is element 500 and p99 is element 990. With a
    // single sample, min(size - 1, ...) picks element 0 for both.
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void socketQuery(benchmark::State& state, const char* query) {
    // The client and the fast-path entry are set up once, outside the timed loop. Each iteration
    // still connects anew.
    const HelperSocketClient client(env->profile.helperSocket, env->profile.helperSocketMaxBytes);
    const FastPathEntry* entry = findFastPathEntry(QString::fromLatin1(query));
    std::vector<double> micros;
    int failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::optional<QString> text;
        // Only the int alternative is a descriptor; any other result leaves `text` empty and
        // counts as a failure.
        const auto fd = client.connect();
        if (std::holds_alternative<int>(fd)) {
            const int descriptor = std::get<int>(fd);
            // The response is read only when sendRequest returns false.
            if (!client.sendRequest(descriptor, entry->command)) {
                const auto result = client.readResponse(descriptor);
                if (std::holds_alternative<QJsonObject>(result))
                    text = fastPathText(*entry, std::get<QJsonObject>(result));
            }
            ::close(descriptor);
        }
        // The time covers connect, send, read, building the text and close. A failed attempt is
        // timed too.
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if (!text)
            ++failures;
        benchmark::DoNotOptimize(text);
    }
    reportLatencies(state, micros);
    state.counters["failures"] = failures;
}

// The same exchange with a client that reads its reply in one go: what the helper itself
// costs, without the application client's byte-by-byte reading.
void socketQueryBulkRead(benchmark::State& state, const char* command) {
    // socketQuery takes fast-path names ("pins"), but this one takes the socket command name
    // ("pins-list").
    const QByteArray request = QByteArray(R"({"command":")") + command + R"("})";
    std::vector<double> micros;
    int failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto reply = exchangeLine(env->profile.helperSocket, request);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        // A reply counts as answered only when it begins with a "result" member.
        if (!reply || !reply->startsWith(R"({"result")"))
            ++failures;
    }
    reportLatencies(state, micros);
    state.counters["failures"] = failures;
}

// The answer alone, computed in this process on the same store: the helper's share of
// a socket query.
void answerInProcess(benchmark::State& state, const char* command) {
    helper::Store store(helper::databasePathOf(env->profile));
    const helper::QueryDef* query = helper::findSocketQuery(QString::fromLatin1(command));
    for (auto _ : state) {
        // The context is rebuilt each iteration with the current time, as a fresh query would be.
        helper::QueryContext context{store, helper::backupsFolderOf(env->profile),
                                     helper::nowSeconds()};
        // Serializing to JSON is inside the loop, so its cost counts toward the answer.
        benchmark::DoNotOptimize(query->answer(context).toJson());
    }
}

void commandLineQuery(benchmark::State& state, const char* query) {
    std::vector<double> micros;
    int failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Each iteration starts a whole helper process, so process start is part of every sample.
        const HelperRun run =
            runHelper(env->home.path(), {QStringLiteral("ui"), QString::fromLatin1(query)});
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if (run.exitCode != 0 || run.output.isEmpty())
            ++failures;
    }
    reportLatencies(state, micros);
    state.counters["failures"] = failures;
}

// 1,000 clients connected at the same moment, then each asks, then each reads its answer.
void burst(benchmark::State& state) {
    int errors = 0;
    for (auto _ : state) {
        std::vector<int> fds;
        fds.reserve(kBurst);
        // All connections are opened before any request is sent, so the daemon must hold all
        // kBurst of them at once.
        for (int i = 0; i < kBurst; ++i)
            fds.push_back(connectUnix(env->profile.helperSocket));
        const QByteArray request = R"({"command":"session-count-total"})"
                                   "\n";
        for (int fd : fds)
            if (fd < 0 || !sendAll(fd, request))
                ++errors;
        for (int fd : fds) {
            const auto reply = fd >= 0 ? readLine(fd, 10000) : std::nullopt;
            // A reply is correct only if result.count equals kSessions (5000).
            if (!reply || QJsonDocument::fromJson(*reply)
                                  .object()
                                  .value(QStringLiteral("result"))
                                  .toObject()
                                  .value(QStringLiteral("count"))
                                  .toInt() != kSessions)
                ++errors;
            if (fd >= 0)
                ::close(fd);
        }
    }
    state.counters["connections"] = kBurst;
    // `errors` is never reset between iterations, so it sums the errors of all five rounds.
    state.counters["errors"] = errors;
}

} // namespace

BENCHMARK_CAPTURE(socketQuery, session_count_total, "session-count-total")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(commandLineQuery, session_count_total, "session-count-total")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(socketQuery, pins, "pins")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(socketQueryBulkRead, pins, "pins-list")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(answerInProcess, pins, "pins-list")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(answerInProcess, session_count_total, "session-count-total")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(commandLineQuery, pins, "pins")->Unit(benchmark::kMicrosecond);
BENCHMARK(burst)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    // The burst holds a thousand descriptors at once.
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0) {
        // The soft limit is raised to the hard limit; if getrlimit fails, the limit is left as it
        // is.
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    benchmark::Initialize(&argc, argv);
    // The store and the daemon are built after the benchmark flags are parsed and before any
    // benchmark runs.
    BenchEnv benchEnv;
    env = &benchEnv;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared before benchEnv goes out of scope, so no pointer to it outlives it.
    env = nullptr;
    return 0;
}
