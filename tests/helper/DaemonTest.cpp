#include "DaemonFixture.h"
#include "RawSocket.h"
#include "backend/BackupRecords.h"
#include "capture/ChipRules.h"
#include "capture/StatusFiles.h"
#include "common/IsoTime.h"
#include "daemon/RunningApps.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <csignal>
#include <random>
#include <set>
#include <thread>

using namespace mimora;
using namespace mimora::test;

namespace {

// The raw entries, to see their order; the application's reader keys them by name.
QJsonArray apps(const QByteArray& status) {
    return parseObject(status).value(QStringLiteral("apps")).toArray();
}

bool isRunning(const QByteArray& status, const QString& app) {
    const auto parsed = parseAppStatusFile(status, {});
    return parsed && parsed->value(app).isRunning;
}

std::optional<QByteArray> readIfExists(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

int countOf(const QByteArray& text, const QByteArray& what) {
    return static_cast<int>(text.count(what));
}

} // namespace

class HelperDaemonStatus : public DaemonFixture {};

// The status files list every tracked app, follow a tracked app's process as it starts
// and ends, and keep the heartbeat fresh.
TEST_F(HelperDaemonStatus, FilesFollowTrackedAppsAndTime) {
    const qint64 now = helper::nowSeconds();
    {
        helper::Store store = h.openStore();
        SampleHistory::make(now).writeTo(store);
    }
    // A stand-in for the ChatGPT desktop app: any program named like its executable.
    const QString chatgpt = h.home.toolDir() + QStringLiteral("/chatgpt");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), chatgpt));
    const pid_t appPid =
        spawnProcess(chatgpt, {QStringLiteral("60")}, helperEnvironment(h.home.path()));

    startDaemon({QStringLiteral("--status-interval-ms"), QStringLiteral("50")});
    const auto status = [this] { return readFile(h.profile.appStatusFile); };
    ASSERT_TRUE(eventually([&] { return isRunning(status(), QStringLiteral("ChatGPT")); }))
        << status().toStdString();

    const QStringList order = {"Claude", "ChatGPT", "Codex", "Gemini", "Perplexity"};
    QStringList listed;
    for (const QJsonValue& entry : apps(status()))
        listed << entry.toObject().value(QStringLiteral("app_name")).toString();
    EXPECT_EQ(listed, order);

    // Read as the application reads it: ChatGPT shows as open (running, its window not
    // read, which never happens here), the others as idle. Only Codex, whose session files
    // are watched, claims a good read.
    const auto parsed = parseAppStatusFile(status(), {});
    ASSERT_TRUE(parsed.has_value());
    const QDateTime clock = QDateTime::currentDateTimeUtc();
    for (const QString& name : order) {
        const AppCaptureStatus s = parsed->value(name);
        EXPECT_EQ(s.isRunning, name == QLatin1String("ChatGPT")) << name.toStdString();
        EXPECT_EQ(s.consecutiveAxFailures, 0);
        EXPECT_EQ(s.lastSuccessfulAxAt.has_value(), name == QLatin1String("Codex"))
            << name.toStdString();
        EXPECT_FALSE(s.lastError.has_value());
        EXPECT_EQ(chipState(s, false, clock),
                  name == QLatin1String("ChatGPT") ? ChipState::open : ChipState::idle);
    }
    EXPECT_EQ(parsed->value("Claude").lastCaptureAt,
              QDateTime::fromSecsSinceEpoch(now - 2 * kDay, Qt::UTC));
    EXPECT_FALSE(parsed->value("Gemini").lastCaptureAt.has_value());

    const auto first = parseHeartbeat(readFile(h.profile.heartbeatFile));
    ASSERT_TRUE(first.has_value());
    EXPECT_LT(std::abs(first->secsTo(QDateTime::currentDateTimeUtc())), 30);
    EXPECT_TRUE(
        eventually([&] { return parseHeartbeat(readFile(h.profile.heartbeatFile)) > first; }));

    ::kill(appPid, SIGKILL);
    waitForExit(appPid);
    EXPECT_TRUE(eventually([&] { return !isRunning(status(), QStringLiteral("ChatGPT")); }));
}

// The daemon is killed at random moments while it rewrites the status files as fast as
// it can; a reader polling all the while never sees a torn or empty file.
TEST_F(HelperDaemonStatus, FilesAreNeverSeenHalfWritten) {
    {
        helper::Store store = h.openStore();
        SampleHistory::make(helper::nowSeconds()).writeTo(store);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::set<QString> pings;
    QByteArray example;
    std::thread reader([&] {
        while (!stop) {
            // A file that does not exist yet is fine; one that exists must be whole.
            const auto heartbeat = readIfExists(h.profile.heartbeatFile);
            const auto status = readIfExists(h.profile.appStatusFile);
            const bool heartbeatOk = !heartbeat || parseHeartbeat(*heartbeat).has_value();
            const auto parsed = status ? parseAppStatusFile(*status, {}) : std::nullopt;
            const bool statusOk = !status || (parsed && parsed->size() == 5);
            if (!heartbeatOk || !statusOk) {
                if (torn++ == 0)
                    example = heartbeatOk ? *status : *heartbeat;
            }
            if (heartbeat)
                pings.insert(parseObject(*heartbeat).value(QStringLiteral("last_ping")).toString());
            ++reads;
        }
    });

    // Most kills land while the daemon is rewriting (after its first write); some land
    // while it is still starting.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> lifeMs(0, 20);
    std::bernoulli_distribution duringStart(0.25);
    const auto currentPing = [this] {
        return parseObject(readFile(h.profile.heartbeatFile))
            .value(QStringLiteral("last_ping"))
            .toString();
    };
    // At least a dozen kills, however slow a start is (sanitizers, a loaded machine), and
    // as many more as fit in the time.
    constexpr int kMinRounds = 12;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    int rounds = 0;
    while (rounds < kMinRounds || std::chrono::steady_clock::now() < until) {
        const QString before = currentPing();
        DaemonProcess d(h.home.path(),
                        {QStringLiteral("--status-interval-ms"), QStringLiteral("1")});
        if (!duringStart(random))
            eventually([&] { return currentPing() != before; });
        std::this_thread::sleep_for(std::chrono::milliseconds(lifeMs(random)));
        d.stop(SIGKILL);
        ++rounds;
    }
    stop = true;
    reader.join();

    EXPECT_EQ(torn.load(), 0) << "e.g. " << example.toStdString();
    EXPECT_GT(reads.load(), 200);
    EXPECT_GT(pings.size(),
              static_cast<size_t>(rounds / 2)); // the files really were rewritten while being read

    // Temporaries that killed daemons left behind are cleared by the next one.
    h.home.write(QStringLiteral(".local/share/Mimora/heartbeat.json.tmp.99999"), "{\"last_p");
    startDaemon();
    EXPECT_EQ(daemon->stop(SIGTERM), 0);
    EXPECT_EQ(QDir(h.profile.dataFolder).entryList({QStringLiteral("*.tmp.*")}, QDir::Files),
              QStringList());
}

class HelperDaemonBackup : public DaemonFixture {
protected:
    void startAndStop(int expectedBackupsWritten) {
        startDaemon();
        ASSERT_TRUE(eventually([&] {
            return countOf(readFile(h.profile.captureLog), "automatic backup written") ==
                   expectedBackupsWritten;
        }));
        EXPECT_EQ(daemon->stop(SIGTERM), 0);
    }
};

// A start backs the memory up only when it changed since the newest backup, so restarts
// alone never push older backups out; an empty database is not backed up at all. What a
// backup killed half-way left is gone before the next start writes anything.
TEST_F(HelperDaemonBackup, StartsBackUpWhatChangedAndClearKilledBackups) {
    h.openStore();
    startAndStop(0);
    EXPECT_TRUE(
        readFile(h.profile.captureLog).contains("database is empty; no automatic backup taken"));
    EXPECT_EQ(runHelper(h.home.path(), {"ui", "backups"}).output, "[]\n");

    {
        helper::Store store = h.openStore();
        SampleHistory::make(helper::nowSeconds()).writeTo(store);
    }
    startAndStop(1);
    for (int i = 1; i <= 3; ++i) {
        startDaemon();
        ASSERT_TRUE(eventually([&] {
            return countOf(readFile(h.profile.captureLog), "no new backup taken") == i;
        }));
        EXPECT_EQ(daemon->stop(SIGTERM), 0);
    }
    {
        helper::Store store = h.openStore();
        store.setSetting(helper::kExportModeKey, QStringLiteral("pinned_only"));
    }
    const QString folder = h.profile.dataFolder + QStringLiteral("/backups/");
    const QStringList leftovers = {QStringLiteral(".memory-20260101-000000-000.db.partial"),
                                   QStringLiteral(".memory-20260101-000000-000.db.partial-journal")};
    for (const QString& name : leftovers)
        h.home.write(QStringLiteral(".local/share/Mimora/backups/") + name, QByteArray(65536, 'p'));
    startAndStop(2);
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFile::exists(folder + name)) << name.toStdString();
    EXPECT_TRUE(readFile(h.profile.captureLog).contains("leftover file(s) of interrupted backups"));

    const auto backups = decodeBackupList(runHelper(h.home.path(), {"ui", "backups"}).output);
    ASSERT_TRUE(backups.has_value());
    ASSERT_EQ(backups->size(), 2u);
    for (const auto& b : *backups) {
        EXPECT_TRUE(b.valid);
        EXPECT_EQ(b.session_count, 4);
    }
    EXPECT_GT((*backups)[0].filename, (*backups)[1].filename);
}

namespace {

// The repeated scan looks at a process again only while it is young: a launcher that
// turns into the app soon after it starts is still found, a process that leaves is gone,
// and an id listed again later is not looked at anew.
TEST(HelperRunningApps, RepeatedScansFollowProcessesThatComeChangeAndGo) {
    TempHome proc;
    const auto process = [&](int pid, const QByteArray& comm) {
        proc.write(QStringLiteral("%1/comm").arg(pid), comm + '\n');
    };
    helper::RunningAppsScanner scanner(proc.path(), 2);
    process(10, "sh");
    process(11, "codex");
    process(12, "bash");
    EXPECT_EQ(scanner.scan(), QStringList{QStringLiteral("Codex")});

    // The launcher became the app while young; codex left.
    QDir(proc.path() + QStringLiteral("/11")).removeRecursively();
    process(10, "chatgpt");
    EXPECT_EQ(scanner.scan(), QStringList{QStringLiteral("ChatGPT")});

    // Now old, pid 12 is not read again; a new process is.
    process(12, "claude-desktop");
    EXPECT_EQ(scanner.scan(), QStringList{QStringLiteral("ChatGPT")});
    process(13, "claude-desktop");
    EXPECT_EQ(scanner.scan(), (QStringList{QStringLiteral("Claude"), QStringLiteral("ChatGPT")}));
}

} // namespace
