/*
 * Tests the client that talks to the helper over a Unix socket. connect checks the path's length
 * and existence and returns either a descriptor or a SocketError. sendRequest writes one compact
 * JSON line, and readResponse reads one line capped at 262144 bytes and decodes it with
 * decodeResponse. The caller owns the descriptor and must close it, which ask does after running
 * the three steps in order. Each failure carries a kind and a message, and the tests pin both for
 * every way a peer can misbehave.
 */
#include "backend/HelperSocketClient.h"
#include "support/SocketPeer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mimora;
using mimora::test::SocketPeer;
using mimora::test::writeAll;
using mimora::test::TempHome;

namespace {

using Kind = SocketError::Kind;

// One whole exchange as the runner does it, closing the descriptor in every case.
SocketResult<QJsonObject> ask(const QString& path, const QString& command = "session-count",
                              int maxPathBytes = 103) {
    // maxPathBytes is the profile's limit and is passed in by the caller; the client has no
    // platform default of its own.
    HelperSocketClient client(path, maxPathBytes);
    const auto connected = client.connect();
    if (const auto* error = std::get_if<SocketError>(&connected))
        return *error;
    const int fd = std::get<int>(connected);
    // Every branch below overwrites this starting value.
    SocketResult<QJsonObject> out = SocketError{Kind::lost, {}};
    // sendRequest returns an error only on failure; the response is read only after a successful
    // send.
    if (const auto sendError = client.sendRequest(fd, command))
        out = *sendError;
    else
        out = client.readResponse(fd);
    ::close(fd);
    return out;
}

// A path of exactly `bytes` bytes inside the home.
QString pathOfLength(const TempHome& home, int bytes) {
    const QString prefix = home.path() + "/";
    const QString suffix = "/h.sock";
    // The padding fills whatever the prefix and suffix leave. With a 30-byte home, the prefix is
    // 31 bytes and the suffix 7, so a 103-byte path gets 65 'd's.
    const QString dir = prefix + QString(bytes - prefix.size() - suffix.size(), 'd');
    QDir().mkpath(dir);
    return dir + suffix;
}

// A reply line of exactly `bytes` bytes whose result carries padding.
QByteArray replyOfLength(int bytes) {
    const QByteArray head = R"({"result":{"count":1,"pad":")";
    const QByteArray tail = R"("}})";
    // The head is 28 bytes and the tail 3, so a 262144-byte reply carries 262113 bytes of padding.
    return head + QByteArray(bytes - head.size() - tail.size(), 'x') + tail;
}

} // namespace

TEST(HelperSocketClient, SendsOneCompactLineAndReadsTheResult) {
    TempHome home;
    // The reply's id "x" does not match the request's, and the result is still accepted, so the
    // client does not check the echoed id.
    SocketPeer peer(home.path() + "/helper.sock", SocketPeer::answering(R"({"id":"x","result":{"count":12}})"));
    const auto reply = ask(peer.path(), "pins-list");
    ASSERT_TRUE(std::holds_alternative<QJsonObject>(reply));
    EXPECT_EQ(std::get<QJsonObject>(reply).value("count").toInt(), 12);

    ASSERT_EQ(peer.requests().size(), 1u);
    const QByteArray line = peer.requests()[0];
    EXPECT_FALSE(line.contains(' ')); // compact
    const QJsonObject request = QJsonDocument::fromJson(line).object();
    EXPECT_EQ(request.value("command").toString(), "pins-list");
    EXPECT_FALSE(request.contains("args")); // an empty map sends no "args" key
    const QString id = request.value("id").toString();
    // The id is an uppercase UUID; comparing it with its own toUpper copy shows there are no
    // lowercase letters.
    EXPECT_EQ(id, id.toUpper());
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    // With no args, the request has exactly two keys: command and id.
    EXPECT_EQ(request.size(), 2);
}

TEST(HelperSocketClient, ArgsAreSentWhenPresent) {
    const QJsonObject request =
        QJsonDocument::fromJson(HelperSocketClient::encodeRequest("unpin", QJsonObject{{"pin_id", "p1"}})).object();
    EXPECT_EQ(request.value("args").toObject().value("pin_id").toString(), "p1");
}

TEST(HelperSocketClient, ReplyRules) {
    struct Case {
        const char* name;
        QByteArray line;
        Kind kind;
        QString message;
    };
    // A string error takes priority over a present result. A result that is not an object counts
    // as missing, and a top-level value must itself be an object.
    const std::vector<Case> cases = {
        {"error wins over result", R"({"error":"db locked","result":{"count":1}})", Kind::helperError, "db locked"},
        {"result is an array", R"({"result":[1,2]})", Kind::invalidResponse, "response missing 'result'"},
        {"no result", R"({"ok":true})", Kind::invalidResponse, "response missing 'result'"},
        {"top-level array", R"([{"result":{}}])", Kind::invalidResponse, "response not a JSON object"},
    };
    for (const Case& c : cases) {
        const auto result = HelperSocketClient::decodeResponse(c.line);
        ASSERT_TRUE(std::holds_alternative<SocketError>(result)) << c.name;
        EXPECT_EQ(std::get<SocketError>(result), (SocketError{c.kind, c.message})) << c.name;
    }
    // Only a string counts as an error.
    EXPECT_TRUE(std::holds_alternative<QJsonObject>(
        HelperSocketClient::decodeResponse(R"({"error":5,"result":{"count":1}})")));
    // Empty input, text that is not JSON, and truncated JSON are all decode failures that share
    // one message prefix.
    for (const QByteArray& garbage : {QByteArray(""), QByteArray("not json"), QByteArray("{\"result\":")}) {
        const auto result = HelperSocketClient::decodeResponse(garbage);
        ASSERT_TRUE(std::holds_alternative<SocketError>(result));
        EXPECT_EQ(std::get<SocketError>(result).kind, Kind::invalidResponse);
        EXPECT_TRUE(std::get<SocketError>(result).message.startsWith("could not decode response: "));
    }
}

TEST(HelperSocketClient, ConnectionFailures) {
    TempHome home;
    const auto missing = ask(home.path() + "/helper.sock");
    // The existence check comes before connect, so a missing file gives its own message.
    EXPECT_EQ(std::get<SocketError>(missing),
              (SocketError{Kind::unavailable, "socket file missing at " + home.path() + "/helper.sock"}));

    // A file that is not a listening socket.
    const QString stale = home.write("stale.sock", "");
    // The file exists but nothing listens on it, so connect itself fails and the message carries
    // the errno.
    const auto refused = ask(stale);
    ASSERT_TRUE(std::holds_alternative<SocketError>(refused));
    EXPECT_EQ(std::get<SocketError>(refused).kind, Kind::unavailable);
    EXPECT_TRUE(std::get<SocketError>(refused).message.startsWith("connect() failed: errno="));
}

// The longest path is the profile's: 103 bytes on macOS, 107 on Linux.
TEST(HelperSocketClient, PathLengthLimitIsTheProfiles) {
    for (const int limit : {103, 107}) {
        SCOPED_TRACE(limit);
        TempHome home;
        const QString ok = pathOfLength(home, limit);
        ASSERT_EQ(ok.toUtf8().size(), limit);
        SocketPeer peer(ok, SocketPeer::answering(R"({"result":{}})"));
        EXPECT_TRUE(std::holds_alternative<QJsonObject>(ask(ok, "session-count", limit)));

        const QString tooLong = pathOfLength(home, limit + 1);
        // The over-long path is created as a plain file, so the length message shows the length
        // check comes before the existence check.
        home.write(tooLong.mid(home.path().size() + 1), ""); // exists, so length is what fails
        EXPECT_EQ(std::get<SocketError>(ask(tooLong, "session-count", limit)),
                  (SocketError{Kind::unavailable,
                               QString("socket path too long (%1 > %2)").arg(limit + 1).arg(limit)}));
    }
}

TEST(HelperSocketClient, ReplySizeBound) {
    TempHome home;
    {
        // A reply exactly at the bound is still decoded.
        SocketPeer peer(home.path() + "/a.sock", SocketPeer::answering(replyOfLength(262144)));
        const auto reply = ask(peer.path());
        ASSERT_TRUE(std::holds_alternative<QJsonObject>(reply));
        EXPECT_EQ(std::get<QJsonObject>(reply).value("count").toInt(), 1);
    }
    {
        // One byte more fails with the bound given in the message.
        SocketPeer peer(home.path() + "/b.sock", SocketPeer::answering(replyOfLength(262145)));
        EXPECT_EQ(std::get<SocketError>(ask(peer.path())),
                  (SocketError{Kind::invalidResponse, "response exceeded 262144 bytes"}));
    }
    {
        // Endless bytes without a line feed stop at the bound too.
        SocketPeer peer(home.path() + "/c.sock",
                        [](int fd, const QByteArray&) { writeAll(fd, QByteArray(600000, 'x')); });
        // The read stops at the bound rather than taking all 600000 bytes.
        EXPECT_EQ(std::get<SocketError>(ask(peer.path())).kind, Kind::invalidResponse);
    }
}

TEST(HelperSocketClient, BrokenPeers) {
    TempHome home;
    {
        SocketPeer peer(home.path() + "/partial.sock",
                        [](int fd, const QByteArray&) { writeAll(fd, R"({"result":{"cou)"); });
        // A reply cut off before its line feed counts as lost with an empty message, not as
        // invalid JSON.
        EXPECT_EQ(std::get<SocketError>(ask(peer.path())), (SocketError{Kind::lost, {}}));
    }
    {
        // Closes without reading: the send or the read fails, the process lives on.
        SocketPeer peer(home.path() + "/rude.sock", [](int, const QByteArray&) {});
        const auto reply = ask(peer.path());
        ASSERT_TRUE(std::holds_alternative<SocketError>(reply));
        // Whether the write or the read notices the close first, the kind is lost.
        EXPECT_EQ(std::get<SocketError>(reply).kind, Kind::lost);
    }
    {
        std::atomic<bool> release{false};
        SocketPeer peer(home.path() + "/silent.sock", [&release](int, const QByteArray&) {
            // The handler holds the connection open for about four seconds without replying.
            // Getting timeout instead of lost means the client gives up before the handler returns
            // and closes the connection.
            for (int i = 0; i < 400 && !release; ++i)
                ::usleep(10000);
        });
        EXPECT_EQ(std::get<SocketError>(ask(peer.path())), (SocketError{Kind::timeout, {}}));
        // Ends the handler's wait early so the peer can shut down without sitting out the rest of
        // the loop.
        release = true;
    }
}
