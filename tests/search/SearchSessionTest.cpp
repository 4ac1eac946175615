// The search session against a real socket peer standing in for the daemon: one question
// per pause in typing, answers that a later query overtook dropped, the daemon's absence
// shown, the reader paged to the match, and the Brief's actions on the open conversation.

#include "search/SearchSession.h"
#include "support/DeterministicDispatcher.h"
#include "support/ManualClock.h"
#include "support/SocketPeer.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace mimora;
using namespace mimora::test;

namespace {

QJsonObject parse(const QByteArray& line) { return QJsonDocument::fromJson(line).object(); }

QByteArray line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

// The daemon's side: search hits from two conversations; a 120-message conversation "s1"
// whose match is message 95, read in pages.
void daemonAnswer(int fd, const QByteArray& request) {
    const QJsonObject r = parse(request);
    const QString command = r.value("command").toString();
    const QJsonObject args = r.value("args").toObject();
    QJsonObject value;
    if (command == "search") {
        const QString q = args.value("query").toString();
        QJsonArray hits;
        if (q != "zzz") {
            hits << QJsonObject{{"session_id", "s1"}, {"seq", 95}, {"app", "Claude"}, {"title", "Sourdough"},
                                {"time", "2026-11-30T08:00:00Z"}, {"snippet", "the " + q + " ratio"},
                                {"matches", QJsonArray{QJsonArray{4, q.size()}}}}
                 << QJsonObject{{"session_id", "s2"}, {"seq", 1}, {"app", "ChatGPT"}, {"title", "Schema"},
                                {"time", "2026-11-20T08:00:00Z"}, {"snippet", q + " table"},
                                {"matches", QJsonArray{QJsonArray{0, q.size()}}}};
        }
        value = {{"results", hits}, {"ranking", "all"}};
    } else if (command == "read_session") {
        const int offset = args.value("offset").toInt();
        const int limit = args.value("limit").toInt();
        QJsonArray messages;
        for (int i = offset; i < std::min(120, offset + limit); ++i)
            messages << QJsonObject{{"seq", i}, {"role", i % 2 ? "assistant" : "user"}, {"text", QString("m%1").arg(i)}};
        value = {{"session_id", "s1"}, {"messages", messages}};
        if (offset + limit < 120)
            value.insert("next_offset", offset + limit);
    } else if (command == "pin") {
        value = {{"pin_id", "p9"}};
    } else if (command == "session-count-total") {
        const QByteArray out = line({{"id", r.value("id")}, {"result", QJsonObject{{"count", 2}}}});
        (void)::write(fd, out.constData(), out.size());
        return;
    }
    const QByteArray out = line({{"id", r.value("id")}, {"result", QJsonObject{{"value", value}}}});
    (void)::write(fd, out.constData(), out.size());
}

class SearchSessionTest : public ::testing::Test {
protected:
    SearchSession& session(const QString& path) {
        session_ = std::make_unique<SearchSession>(SearchServices{
            dispatcher, clock, HelperSocketClient(path, 107), [this] { return paused; }, [this] { return setUp; },
            [this](const QString& app, const QString& title, const QString& id) {
                copied << app + "|" + title + "|" + id;
                return QStringLiteral("Copied");
            },
            [] { return true; }, [this](const QString& id) { return hidden.contains(id); },
            [this](const QString& id) { opened << id; },
            [this](const QString& id) {
                if (!hidden.removeAll(id))
                    hidden.append(id);
            },
            [](const QString&) { return false; }, [this] { ++pinsAdded; }});
        return *session_;
    }

    // Runs the socket work and the main-thread work it queues until nothing is left.
    void settle() { dispatcher.drain(); }

    TempHome home;
    QString socketPath = home.path() + "/helper.sock";
    ManualClock clock;
    DeterministicDispatcher dispatcher{clock};
    bool paused = false;
    bool setUp = true;
    int pinsAdded = 0;
    QStringList copied, opened, hidden;
    std::unique_ptr<SearchSession> session_;
};

QStringList commands(const SocketPeer& peer) {
    QStringList out;
    for (const QByteArray& r : peer.requests())
        out << parse(r).value("command").toString() + ":" +
                   QString::fromUtf8(QJsonDocument(parse(r).value("args").toObject()).toJson(QJsonDocument::Compact));
    return out;
}

} // namespace

TEST_F(SearchSessionTest, TypingAsksOnceWhenTheTypingPausesAndKeepsTheNewestAnswer) {
    SocketPeer peer(socketPath, &daemonAnswer);
    SearchSession& s = session(socketPath);
    for (const char* typed : {"s", "st", "sta", "star"}) {
        s.setQuery(typed);
        dispatcher.advance(0.05);
    }
    settle();
    EXPECT_EQ(peer.requests().size(), 0u); // still typing
    dispatcher.advance(0.2);
    settle();
    ASSERT_EQ(commands(peer), QStringList{R"(search:{"limit":50,"query":"star"})"});
    EXPECT_EQ(s.screen(), "results");
    ASSERT_EQ(s.groups().size(), 2);
    EXPECT_EQ(s.groups()[0].title, "Sourdough");
    EXPECT_EQ(s.conversations()[0].toMap()["snippets"].toList()[0].toMap()["html"].toString(),
              "the <b>star</b> ratio");
    EXPECT_EQ(s.selected(), 0);

    // A query typed while a question is out goes once the answer is in, and its answer
    // is what stays.
    const size_t before = peer.requests().size();
    s.setApp("ChatGPT"); // asks at once
    s.setQuery("zzz");
    dispatcher.advance(0.2);
    EXPECT_EQ(dispatcher.pendingGlobal(), 1u) << "one question at a time";
    settle();
    EXPECT_EQ(peer.requests().size(), before + 2);
    EXPECT_EQ(s.query(), "zzz");
    EXPECT_EQ(s.screen(), "noResults");
    EXPECT_EQ(s.messageTitle(), "Nothing matches \u201Czzz\u201D");
    EXPECT_TRUE(commands(peer).last().contains(R"("app":"chatgpt")"));

    // Clearing the field shows the empty screen at once, without asking.
    const size_t asked = peer.requests().size();
    s.setQuery("  ");
    dispatcher.advance(1);
    settle();
    EXPECT_EQ(s.screen(), "empty");
    EXPECT_EQ(peer.requests().size(), asked);
}

TEST_F(SearchSessionTest, NoDaemonShowsItsOwnScreenAndPauseItsNote) {
    paused = true;
    SearchSession& s = session(socketPath); // nobody listens there
    EXPECT_FALSE(s.pausedNote().isEmpty());
    s.setQuery("tax");
    dispatcher.advance(0.2);
    settle();
    EXPECT_EQ(s.screen(), "daemonNotRunning");
    EXPECT_EQ(s.messageTitle(), "Mimora's capture service is not running");

    QSignalSpy pausedChanged(&s, &SearchSession::pausedChanged);
    paused = false;
    s.pausedMayHaveChanged();
    EXPECT_EQ(pausedChanged.size(), 1);
    EXPECT_TRUE(s.pausedNote().isEmpty());
    // The daemon comes back: the open window finds it and searches, without a key.
    SocketPeer peer(socketPath, &daemonAnswer);
    dispatcher.advance(SearchSession::silentRecheckSeconds);
    settle();
    EXPECT_EQ(s.screen(), "results");
    EXPECT_EQ(commands(peer), QStringList{R"(search:{"limit":50,"query":"tax"})"});
    // Found, it is asked nothing more until someone types.
    dispatcher.advance(10 * SearchSession::silentRecheckSeconds);
    settle();
    EXPECT_EQ(peer.requests().size(), 1u);
}

// Opened before setup, the window says the service is missing without anything typed;
// after setup it says the service does not run until it does, and then offers the search,
// all without a key pressed.
TEST_F(SearchSessionTest, TheWindowSaysTheServiceIsMissingAndNoticesItComingUp) {
    setUp = false;
    SearchSession& s = session(socketPath);
    EXPECT_EQ(s.screen(), "notSetUp");
    s.checkService();
    settle();
    EXPECT_EQ(s.screen(), "notSetUp");
    EXPECT_EQ(s.messageTitle(), "Mimora's capture service is not set up yet");

    setUp = true;
    QSignalSpy changed(&s, &SearchSession::resultsChanged);
    s.serviceMayHaveChanged();
    EXPECT_GE(changed.size(), 1);
    settle();
    EXPECT_EQ(s.screen(), "daemonNotRunning");

    SocketPeer peer(socketPath, &daemonAnswer);
    dispatcher.advance(SearchSession::silentRecheckSeconds);
    settle();
    EXPECT_EQ(s.screen(), "empty");
    ASSERT_EQ(peer.requests().size(), 1u);
    // Told by the application that capture came up, a window that hears the daemon asks nothing.
    s.serviceMayHaveChanged();
    dispatcher.advance(10 * SearchSession::silentRecheckSeconds);
    settle();
    EXPECT_EQ(peer.requests().size(), 1u);
}

// A daemon still busy with a long search when the client's timeout passes is alive: the
// window keeps saying it searches, not that the service is gone.
TEST_F(SearchSessionTest, ASlowAnswerIsNotADeadDaemon) {
    SocketPeer peer(socketPath, [](int, const QByteArray&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(HelperSocketClient::ioTimeoutMs + 500));
    });
    SearchSession& s = session(socketPath);
    s.setQuery("tax");
    s.searchNow();
    settle();
    EXPECT_EQ(s.screen(), "searching");
}

TEST_F(SearchSessionTest, TheReaderPagesToTheMatchAndActsOnTheConversation) {
    SocketPeer peer(socketPath, &daemonAnswer);
    SearchSession& s = session(socketPath);
    s.setQuery("ratio");
    s.searchNow();
    settle();
    s.move(1);
    EXPECT_EQ(s.selected(), 1);
    s.move(-5);
    EXPECT_EQ(s.selected(), 0);
    s.openSelected();
    settle();
    ASSERT_TRUE(s.readerOpen());
    const QVariantMap reader = s.reader();
    // Pages of 40 until message 95 is in: three questions, no more.
    EXPECT_EQ(reader["messages"].toList().size(), 120);
    EXPECT_EQ(reader["matchIndex"].toInt(), 95);
    EXPECT_TRUE(reader["messages"].toList()[95].toMap()["match"].toBool());
    EXPECT_FALSE(reader["hasMore"].toBool());
    EXPECT_EQ(commands(peer).filter("read_session").size(), 3);

    QStringList ids;
    for (const QVariant& a : s.readerActions())
        ids << a.toMap()["id"].toString();
    EXPECT_EQ(ids, (QStringList{"copyPrompt", "pin", "openInObsidian", "toggleHidden"}));
    const auto pinAction = [&s] { return s.readerActions().value(1).toMap(); };
    s.act("copyPrompt");
    EXPECT_EQ(s.toast(), "Copied");
    dispatcher.advance(1.0);
    EXPECT_EQ(s.toast(), "Copied");
    s.act("openInObsidian");
    s.act("toggleHidden");
    s.act("pin");
    EXPECT_EQ(pinAction()["label"].toString(), "Pinning\u2026");
    s.act("pin"); // a second press while the first is out asks nothing more
    settle();
    EXPECT_EQ(copied, QStringList{"Claude|Sourdough|s1"});
    EXPECT_EQ(opened, QStringList{"s1"});
    EXPECT_EQ(hidden, QStringList{"s1"});
    EXPECT_EQ(s.readerActions().last().toMap()["label"].toString(), "Show in Obsidian");
    // The pin is said in the window, and its button says so from now on.
    EXPECT_EQ(s.toast(), "Pinned");
    EXPECT_EQ(pinAction()["label"].toString(), "Pinned");
    EXPECT_TRUE(pinAction()["done"].toBool());
    EXPECT_EQ(pinsAdded, 1);
    EXPECT_EQ(commands(peer).filter("pin:").size(), 1);
    EXPECT_TRUE(commands(peer).last().startsWith(R"(pin:{"scope":"session","session_id":"s1")"));
    s.act("pin");
    settle();
    EXPECT_EQ(commands(peer).filter("pin:").size(), 1);
    // The toast goes in its time; a newer one replaced the older and keeps its own time.
    dispatcher.advance(SearchSession::toastSeconds - 0.1);
    EXPECT_EQ(s.toast(), "Pinned");
    dispatcher.advance(0.2);
    EXPECT_EQ(s.toast(), "");

    // Esc backs out one step at a time: the reader, then the query, then nothing left.
    EXPECT_TRUE(s.back());
    EXPECT_FALSE(s.readerOpen());
    EXPECT_TRUE(s.back());
    EXPECT_EQ(s.query(), "");
    EXPECT_FALSE(s.back());
}
