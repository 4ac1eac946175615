// What the socket fast path saves: one `ui` query, and one whole refresh body, answered
// over the helper's socket against the same answered by starting a child process. The
// child stands in with the cheapest executable there is (a copy of echo), so the child
// figures are a lower bound of what a real back-end start costs.

#include "state/JobScheduler.h"
#include "state/RefreshBundle.h"
#include "support/ManagerEnv.h"
#include "support/SocketPeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>

using namespace mimora;
using namespace mimora::test;

namespace {

struct LinkEnv : ManagerEnv {
    std::unique_ptr<SocketPeer> peer;

    explicit LinkEnv(bool socket) {
        QDir().mkpath(QFileInfo(profile.helperExecutable).absolutePath());
        QFile::copy(QStringLiteral("/bin/echo"), profile.helperExecutable);
        if (socket)
            peer = std::make_unique<SocketPeer>(profile.helperSocket, [](int fd, const QByteArray& request) {
                const QByteArray reply = request.contains("last-indexed")        ? R"({"result":{"label":"5m ago"}})"
                                         : request.contains("apps-with-history") ? R"({"result":{"apps":["Claude"]}})"
                                                                                 : R"({"result":{"count":1234}})";
                test::writeAll(fd, reply + '\n');
            });
    }
    RefreshContext context() {
        return {services(), BackendRunner(profile, dispatcher),
                std::make_shared<JobScheduler>(), QPointer<MimoraManager>()};
    }
};

void uiQuery(benchmark::State& state, bool socket) {
    LinkEnv env(socket);
    const BackendRunner runner(env.profile, env.dispatcher);
    for (auto _ : state)
        benchmark::DoNotOptimize(runner.runBackend({QStringLiteral("ui"), QStringLiteral("session-count")}));
}

void refreshBody(benchmark::State& state, bool socket) {
    LinkEnv env(socket);
    const RefreshContext context = env.context();
    RefreshInputs inputs;
    inputs.isPaused = true; // the body without starting jobs
    for (auto _ : state) {
        refreshInBackground(context, inputs);
        env.dispatcher.runMain(); // the publish finds no manager and does nothing
    }
}

void BM_UiQuery_Socket(benchmark::State& state) { uiQuery(state, true); }
void BM_UiQuery_ChildProcess(benchmark::State& state) { uiQuery(state, false); }
void BM_RefreshBody_Socket(benchmark::State& state) { refreshBody(state, true); }
void BM_RefreshBody_ChildProcess(benchmark::State& state) { refreshBody(state, false); }

} // namespace

BENCHMARK(BM_UiQuery_Socket)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiQuery_ChildProcess)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshBody_Socket)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshBody_ChildProcess)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
