#include "DaemonFixture.h"
#include "RawSocket.h"
#include "backend/HelperSocketClient.h"
#include "capture/DenialLog.h"
#include "daemon/Poller.h"
#include "daemon/SocketServer.h"
#include "daemon/WorkerPool.h"
#include "support/TempHome.h"
#include "common/IsoTime.h"

#include <QJsonArray>
#include <csignal>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mimora;
using namespace mimora::test;

namespace {

QByteArray request(const QString& id, const QString& command) {
    return QJsonDocument(
               QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("command"), command}})
        .toJson(QJsonDocument::Compact);
}

class HelperSocket : public DaemonFixture {
protected:
    void SetUp() override {
        helper::Store store = h.openStore();
        SampleHistory::make(helper::nowSeconds()).writeTo(store);
    }

    // The expected result object of each command, as first answered one at a time.
    std::map<QString, QJsonObject> referenceAnswers(const QStringList& commands) const {
        std::map<QString, QJsonObject> out;
        for (const QString& c : commands) {
            const auto reply = exchangeLine(socketPath(), request(QStringLiteral("ref"), c));
            out[c] = reply ? parseObject(*reply).value(QStringLiteral("result")).toObject()
                           : QJsonObject();
        }
        return out;
    }
};

const QStringList kCommands = {QStringLiteral("session-count-total"),
                               QStringLiteral("pins-list"),
                               QStringLiteral("apps-with-history"),
                               QStringLiteral("session-overrides"),
                               QStringLiteral("obsidian-title-upgrade-count"),
                               QStringLiteral("backups")};

} // namespace

// Many clients at once, some of them holding their connections open while others come and
// go: every reply carries its own request's id and the right answer.
TEST_F(HelperSocket, ConcurrentClientsEachGetTheirOwnAnswer) {
    startDaemon();
    // The start-up backup changes the backups answer; let it land first.
    ASSERT_TRUE(eventually(
        [&] { return readFile(h.profile.captureLog).contains("automatic backup written"); }));
    const auto reference = referenceAnswers(kCommands);
    ASSERT_EQ(
        reference.at(QStringLiteral("session-count-total")).value(QStringLiteral("count")).toInt(),
        4);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                const QString id = QStringLiteral("T%1-%2").arg(t).arg(i);
                const QString command = kCommands[(t + i) % kCommands.size()];
                const auto reply = exchangeLine(socketPath(), request(id, command));
                const QJsonObject o = reply ? parseObject(*reply) : QJsonObject();
                if (o.value(QStringLiteral("id")).toString() != id ||
                    o.value(QStringLiteral("result")).toObject() != reference.at(command))
                    ++wrong;
            }
        });
    }

    // Meanwhile: 300 connections open at the same time, then all asked, then all read.
    std::vector<int> held;
    for (int i = 0; i < 300; ++i)
        held.push_back(connectUnix(socketPath()));
    for (size_t i = 0; i < held.size(); ++i)
        sendAll(held[i], request(QString::number(i), kCommands[i % kCommands.size()]) + '\n');
    int heldWrong = 0;
    for (size_t i = 0; i < held.size(); ++i) {
        const auto reply = held[i] >= 0 ? readLine(held[i], 5000) : std::nullopt;
        const QJsonObject o = reply ? parseObject(*reply) : QJsonObject();
        if (o.value(QStringLiteral("id")).toString() != QString::number(i) ||
            o.value(QStringLiteral("result")).toObject() !=
                reference.at(kCommands[i % kCommands.size()]))
            ++heldWrong;
        ::close(held[i]);
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(heldWrong, 0);
}

// Whatever arrives, the answer is one error line that the application's client reads as
// the helper's error, and the daemon goes on serving.
TEST_F(HelperSocket, BadRequestsAreAnsweredWithAnError) {
    startDaemon();
    const QByteArray oversizedJson =
        R"({"command":"pins-list","pad":")" + QByteArray(70000, 'x') + R"("})";
    struct Case {
        const char* name;
        QByteArray line;
        const char* errorStart;
    };
    const std::vector<Case> cases = {
        {"not JSON", "{not json", "invalid JSON"},
        {"empty line", "", "invalid JSON"},
        {"array", "[1,2]", "request is not a JSON object"},
        {"no command", R"({"id":"X"})", "request has no command"},
        {"command not a string", R"({"command":42})", "request has no command"},
        {"unknown command", R"({"command":"drop-tables","args":{"all":true}})",
         "unknown command: drop-tables"},
        {"ui word instead of socket command", R"({"command":"pins"})", "unknown command: pins"},
        {"binary", QByteArray("\x00\xff\xfe{", 4), "invalid JSON"},
        {"oversized JSON line", oversizedJson, "request exceeds 65536 bytes"},
        // The command is echoed in the error, escaped so the reply stays valid JSON.
        {"odd characters", R"({"command":"x\"\\\u0001\u00e9\n"})",
         "unknown command: x\"\\\x01\xc3\xa9\n"},
    };
    for (const Case& c : cases) {
        const auto reply = exchangeLine(socketPath(), c.line);
        ASSERT_TRUE(reply.has_value()) << c.name;
        const auto decoded = HelperSocketClient::decodeResponse(*reply);
        ASSERT_TRUE(std::holds_alternative<SocketError>(decoded)) << c.name;
        const SocketError error = std::get<SocketError>(decoded);
        EXPECT_EQ(error.kind, SocketError::Kind::helperError) << c.name;
        EXPECT_TRUE(error.message.startsWith(QString::fromUtf8(c.errorStart)))
            << c.name << ": " << error.message.toStdString();
    }

    // A request that never ends is cut off at the limit, without waiting for its end.
    const int endless = connectUnix(socketPath());
    sendAll(endless, QByteArray(200000, 'a'));
    const auto cut = readLine(endless, 5000);
    ::close(endless);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(parseObject(*cut).value(QStringLiteral("error")).toString(),
              QStringLiteral("request exceeds 65536 bytes"));

    // A request of exactly the limit is still served.
    QByteArray atLimit = R"({"command":"session-count-total","pad":")";
    atLimit += QByteArray(65536 - atLimit.size() - 2, 'y') + R"("})";
    ASSERT_EQ(atLimit.size(), 65536);
    const auto served = exchangeLine(socketPath(), atLimit);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(parseObject(*served)
                  .value(QStringLiteral("result"))
                  .toObject()
                  .value(QStringLiteral("count"))
                  .toInt(),
              4);
    EXPECT_TRUE(daemon->running());
}

// Clients that connect and say nothing, or stop halfway through a line, hold nobody up;
// the daemon drops them once their time is up.
TEST_F(HelperSocket, SilentClientsNeitherStallOthersNorStayForever) {
    startDaemon({QStringLiteral("--client-timeout-ms"), QStringLiteral("300")});
    std::vector<int> silent;
    for (int i = 0; i < 50; ++i)
        silent.push_back(connectUnix(socketPath()));
    const int halfway = connectUnix(socketPath());
    sendAll(halfway, R"({"command":"session-co)");

    for (int i = 0; i < 20; ++i) {
        const auto reply = exchangeLine(socketPath(), R"({"command":"session-count-total"})", 2000);
        ASSERT_TRUE(reply.has_value()) << "request " << i;
        EXPECT_EQ(*reply, R"({"result":{"count":4}})");
    }
    EXPECT_TRUE(waitForClose(halfway, 3000));
    for (int fd : silent) {
        EXPECT_TRUE(waitForClose(fd, 3000));
        ::close(fd);
    }
    ::close(halfway);
    EXPECT_TRUE(
        exchangeLine(socketPath(), R"({"command":"session-count-total"})", 2000).has_value());
}

// Only the user can reach the socket; SIGTERM removes it and ends the daemon cleanly.
TEST_F(HelperSocket, PrivateSocketRemovedOnTerminate) {
    startDaemon();
    struct stat sock {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &sock), 0);
    EXPECT_TRUE(S_ISSOCK(sock.st_mode));
    EXPECT_EQ(sock.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(h.profile.dataFolder).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    EXPECT_EQ(daemon->stop(SIGTERM), 0);
    EXPECT_FALSE(QFile::exists(socketPath()));
    const QByteArray log = readFile(h.profile.captureLog);
    EXPECT_TRUE(log.contains("daemon stopped (signal 15)")) << log.toStdString();
}

// A second daemon leaves the first one serving; a daemon that died without cleaning up is
// replaced by the next one, stale socket file and all.
TEST_F(HelperSocket, OneDaemonAtATime) {
    startDaemon();
    DaemonProcess second(h.home.path());
    EXPECT_EQ(second.wait(), 1);
    EXPECT_TRUE(exchangeLine(socketPath(), R"({"command":"session-count"})", 2000).has_value());

    EXPECT_EQ(daemon->stop(SIGKILL), 128 + SIGKILL);
    EXPECT_TRUE(QFile::exists(socketPath()));
    startDaemon();
    EXPECT_EQ(daemon->stop(SIGTERM), 0);

    // Every line of both logs starts with the date and time by which the application
    // tells a new event; the refused start is an error line.
    const QByteArray errors = readFile(h.profile.captureErrorLog);
    EXPECT_TRUE(errors.contains("another daemon is already running")) << errors.toStdString();
    for (const QString& file : {h.profile.captureLog, h.profile.captureErrorLog}) {
        const QList<QByteArray> lines = readFile(file).split('\n');
        for (const QByteArray& line : lines) {
            if (!line.isEmpty()) {
                EXPECT_TRUE(startsWithLogTimestamp(QString::fromUtf8(line))) << line.toStdString();
            }
        }
    }
}

// Beyond the file's mode, the kernel's word on who connected: a peer of another user is
// closed without an answer.
TEST(HelperSocketPeers, OnlyTheAllowedUserIsAnswered) {
    TempHome home;
    for (const bool ours : {true, false}) {
        SCOPED_TRACE(ours ? "our own user" : "another user");
        helper::Poller poller;
        helper::ServerLimits limits;
        if (!ours)
            limits.allowedPeerUid = static_cast<unsigned>(::getuid()) + 1;
        helper::SocketServer server(
            poller, [](const QByteArray&) { return QByteArray(R"({"result":{}})"); },
            [](std::size_t) { return QByteArray("{}"); }, limits);
        const QString path = home.path() + (ours ? "/ours.sock" : "/theirs.sock");
        QString error;
        ASSERT_TRUE(server.listen(path, &error)) << error.toStdString();
        const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        poller.add(stopFd, EPOLLIN, [&](std::uint32_t) { poller.stop(); });
        std::thread loop([&] { poller.run(); });

        const int fd = connectUnix(path);
        ASSERT_GE(fd, 0);
        sendAll(fd, R"({"command":"session-count"})" "\n");
        const auto reply = readLine(fd, 2000);
        EXPECT_EQ(reply.has_value(), ours);
        ::close(fd);

        const std::uint64_t one = 1;
        EXPECT_EQ(::write(stopFd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
        loop.join();
        server.close();
        ::close(stopFd);
    }
}

// Questions answered on the worker threads: one held there keeps neither the loop (a pin,
// answered on it) nor another question waiting; beyond the threads and the queue a client
// is told at once to try again; a client gone while its answer was made costs nothing.
TEST(HelperSocketWorkers, AHeldQuestionKeepsNoOtherWaiting) {
    TempHome home;
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    bool released = false;
    helper::Poller poller;
    helper::SocketServer server(
        poller, [](const QByteArray& line) { return "here:" + line; }, [](std::size_t) { return QByteArray("{}"); },
        helper::ServerLimits{});
    auto pool = std::make_unique<helper::WorkerPool>(poller, 2, 1, [&]() -> helper::WorkerPool::Work {
        return [&](const QByteArray& line) {
            if (line.startsWith("slow")) {
                std::unique_lock lock(mutex);
                ++held;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
            }
            return "worker:" + line;
        };
    });
    server.setOffload([&](const QByteArray& line, helper::SocketServer::Deliver deliver) {
        if (line.startsWith("pin"))
            return false;
        if (!pool->submit(line, deliver))
            deliver("busy:" + line);
        return true;
    });
    const QString path = home.path() + "/workers.sock";
    QString error;
    ASSERT_TRUE(server.listen(path, &error)) << error.toStdString();
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    poller.add(stopFd, EPOLLIN, [&](std::uint32_t) { poller.stop(); });
    std::thread loop([&] { poller.run(); });
    const auto ask = [&](const QByteArray& line) {
        const int fd = connectUnix(path);
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(sendAll(fd, line + "\n"));
        return fd;
    };
    const auto heldCount = [&] {
        std::lock_guard lock(mutex);
        return held;
    };

    const int first = ask("slow 1");
    ASSERT_TRUE(eventually([&] { return heldCount() == 1; }));
    // One worker held: the other answers, and the loop answers a pin.
    const int quick = ask("count");
    EXPECT_EQ(readLine(quick, 60000), QByteArray("worker:count"));
    const int pin = ask("pin it");
    EXPECT_EQ(readLine(pin, 60000), QByteArray("here:pin it"));
    // Both workers held, one question waiting: the next is refused at once.
    const int second = ask("slow 2");
    ASSERT_TRUE(eventually([&] { return heldCount() == 2; }));
    const int waiting = ask("queued");
    ASSERT_TRUE(eventually([&] { return pool->waiting() == 1; }));
    const int refused = ask("one more");
    EXPECT_EQ(readLine(refused, 60000), QByteArray("busy:one more"));
    // The second held client leaves before its answer: it is dropped, and nothing breaks.
    ::close(second);
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    EXPECT_EQ(readLine(first, 60000), QByteArray("worker:slow 1"));
    EXPECT_EQ(readLine(waiting, 60000), QByteArray("worker:queued"));
    const int after = ask("after");
    EXPECT_EQ(readLine(after, 60000), QByteArray("worker:after"));
    for (const int fd : {first, quick, pin, waiting, refused, after})
        ::close(fd);

    const std::uint64_t one = 1;
    EXPECT_EQ(::write(stopFd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    loop.join();
    pool.reset();
    server.close();
    ::close(stopFd);
}

// Idle connections cannot take the descriptors the daemon needs for its own files: with a
// low descriptor limit, connections beyond the room left are refused at once and the
// heartbeat goes on.
TEST_F(HelperSocket, IdleConnectionsLeaveDescriptorsForTheDaemonsOwnFiles) {
    const pid_t pid = spawnProcess(
        QStringLiteral("/usr/bin/prlimit"),
        {QStringLiteral("--nofile=128:128"), helperExecutable(), QStringLiteral("daemon"),
         QStringLiteral("--status-interval-ms"), QStringLiteral("100"),
         QStringLiteral("--client-timeout-ms"), QStringLiteral("60000")},
        helperEnvironment(h.home.path()), h.home.path() + QStringLiteral("/daemon.out"));
    ASSERT_TRUE(eventually([&] {
        return exchangeLine(socketPath(), R"({"command":"session-count"})", 500).has_value();
    }));

    std::vector<int> held;
    for (int i = 0; i < 200; ++i)
        held.push_back(connectUnix(socketPath()));
    // The first few dozen are held open; the rest are closed unanswered, at once.
    int refused = 0;
    for (int fd : held)
        refused += (fd < 0 || waitForClose(fd, 50)) ? 1 : 0;
    EXPECT_GT(refused, 100);
    EXPECT_LT(refused, 200);

    const auto beat = [&] {
        return parseObject(readFile(h.profile.heartbeatFile)).value(QStringLiteral("last_ping")).toString();
    };
    const QString before = beat();
    EXPECT_TRUE(eventually([&] { return beat() != before && !beat().isEmpty(); }, 3000))
        << "the heartbeat froze";
    for (int fd : held)
        if (fd >= 0)
            ::close(fd);
    // Once they are gone it serves again.
    EXPECT_TRUE(eventually([&] {
        return exchangeLine(socketPath(), R"({"command":"session-count"})", 500).has_value();
    }));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid), 0);
}

namespace {

QByteArray recallRequest(const QString& command, const QJsonValue& args) {
    return QJsonDocument(QJsonObject{{QStringLiteral("id"), QStringLiteral("r")},
                                     {QStringLiteral("command"), command},
                                     {QStringLiteral("args"), args}})
        .toJson(QJsonDocument::Compact);
}

class HelperSocketRecall : public DaemonFixture {
protected:
    void SetUp() override {
        const qint64 now = helper::nowSeconds();
        helper::Store store = h.openStore();
        store.putSession({QStringLiteral("s1"), QStringLiteral("claude"), QStringLiteral("Sourdough"),
                          now - 3 * kDay, now - 3 * kDay, 0});
        store.putSession({QStringLiteral("s2"), QStringLiteral("chatgpt"), QStringLiteral("Schema design"),
                          now - 40 * kDay, now - 40 * kDay, 0});
        store.putSession({QStringLiteral("s3"), QStringLiteral("chatgpt"), QStringLiteral("データ"),
                          now - kDay, now - kDay, 0});
        for (int seq = 0; seq < 60; ++seq)
            store.addMessage({QStringLiteral("s1"), seq, seq % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                              seq == 47 ? QStringLiteral("Feed the starter at a 100% hydration ratio")
                                        : QStringLiteral("filler line %1").arg(seq),
                              now - 3 * kDay + seq});
        store.addMessage({QStringLiteral("s2"), 0, QStringLiteral("user"),
                          QStringLiteral("A schema for the starter table, please"), now - 40 * kDay});
        store.addMessage({QStringLiteral("s3"), 0, QStringLiteral("user"), QStringLiteral("データベースの設計について"),
                          now - kDay});
        startDaemon();
    }

    QJsonObject ask(const QString& command, const QJsonValue& args) {
        const auto line = exchangeLine(socketPath(), recallRequest(command, args));
        return line ? parseObject(*line) : QJsonObject();
    }

    QStringList sessionsFound(const QJsonObject& args) {
        QStringList out;
        const QJsonObject reply = ask(QStringLiteral("search"), args);
        for (const QJsonValue& hit : reply[QStringLiteral("result")][QStringLiteral("value")][QStringLiteral("results")]
                                         .toArray())
            out << hit[QStringLiteral("session_id")].toString();
        return out;
    }
};

} // namespace

// A person's own search asks the daemon with the recall server's arguments and gets its
// answers: prefixes of the word being typed, app and time filters, unspaced scripts.
TEST_F(HelperSocketRecall, SearchFollowsTheRecallServersQueryRules) {
    struct Case {
        QJsonObject args;
        QStringList sessions;
    };
    const QString monthAgo = QDateTime::currentDateTimeUtc().addDays(-30).toString(Qt::ISODate);
    const std::vector<Case> cases = {
        {{{"query", "starter"}}, {"s1", "s2"}},
        {{{"query", "hydra"}}, {"s1"}},                        // the word still being typed
        {{{"query", "\"starter table\""}}, {"s2"}},            // a phrase
        {{{"query", "starter"}, {"app", "chatgpt"}}, {"s2"}},
        {{{"query", "starter"}, {"since", monthAgo}}, {"s1"}},
        {{{"query", "設計"}}, {"s3"}},
        {{{"query", "nothing-like-this"}}, {}},
    };
    for (const Case& c : cases) {
        QStringList found = sessionsFound(c.args);
        found.sort();
        EXPECT_EQ(found, c.sessions) << QJsonDocument(c.args).toJson(QJsonDocument::Compact).toStdString();
    }
    const QJsonObject hit = ask(QStringLiteral("search"), QJsonObject{{"query", "hydration"}})[QStringLiteral("result")]
                                [QStringLiteral("value")][QStringLiteral("results")][0]
                                    .toObject();
    EXPECT_EQ(hit[QStringLiteral("seq")].toInteger(), 47);
    EXPECT_EQ(hit[QStringLiteral("title")].toString(), "Sourdough");
    // The window draws the match from its place; the text is as written.
    const QJsonArray matches = hit[QStringLiteral("matches")].toArray();
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(hit[QStringLiteral("snippet")].toString().mid(matches[0][0].toInt(), matches[0][1].toInt()),
              "hydration");
    EXPECT_FALSE(hit.contains(QStringLiteral("marked")));
}

// The reader pages through a conversation; bad arguments and unknown sessions are errors
// in the reply, never a dropped connection.
TEST_F(HelperSocketRecall, ReadSessionPagesAndRefusals) {
    const QJsonObject page = ask(QStringLiteral("read_session"),
                                 QJsonObject{{"session_id", "s1"}, {"offset", 40}, {"limit", 10}})[QStringLiteral("result")]
                                 [QStringLiteral("value")]
                                     .toObject();
    const QJsonArray messages = page[QStringLiteral("messages")].toArray();
    ASSERT_EQ(messages.size(), 10);
    EXPECT_EQ(messages[7][QStringLiteral("seq")].toInteger(), 47);
    EXPECT_EQ(page[QStringLiteral("next_offset")].toInteger(), 50);

    EXPECT_TRUE(ask(QStringLiteral("read_session"), QJsonObject{{"session_id", "nope"}})
                    .value(QStringLiteral("error")).toString().contains("no session"));
    EXPECT_TRUE(ask(QStringLiteral("search"), QJsonObject{{"query", "x"}, {"limit", "many"}})
                    .contains(QStringLiteral("error")));
    EXPECT_EQ(ask(QStringLiteral("search"), QJsonArray{1}).value(QStringLiteral("error")).toString(),
              "args must be an object");
    // The daemon still answers the quick questions after all that.
    const auto count = exchangeLine(socketPath(), request(QStringLiteral("c"), QStringLiteral("session-count-total")));
    ASSERT_TRUE(count);
    EXPECT_TRUE(parseObject(*count).contains(QStringLiteral("result")));
}
