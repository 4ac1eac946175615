#include "A11ySession.h"
#include "DaemonFixture.h"
#include "capture/DenialLog.h"
#include "common/IsoTime.h"

#include <QDateTime>
#include <QSaveFile>
#include <QJsonArray>
#include <gmock/gmock.h>

using namespace mimora;
using namespace mimora::test;

namespace {

// How long a window may take to be read before a case fails: on two busy cores a chat
// window and the accessibility bus can take many times their usual moment, and every wait
// ends as soon as its condition holds.
constexpr int kPatienceMs = 120000;

const QString kConversation = QStringLiteral("0b9c4f6e-2c1d-4d2e-9d55-8d7c0f1f2a3b");

// The test window, a program named like a browser so that the daemon treats it as one.
class ChatPage {
public:
    ChatPage(const QProcessEnvironment& env, const QString& address, const QString& title,
             const QStringList& more = {}) {
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        e.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
        process.setProcessEnvironment(e);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(MIMORA_CHAT_PAGE_EXE), QStringList{address, title} + more);
    }
    ~ChatPage() {
        process.write("quit\n");
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
    bool waitFor(const QByteArray& line) {
        for (int i = 0; i < 100; ++i) {
            while (process.canReadLine())
                if (process.readLine().trimmed() == line)
                    return true;
            process.waitForReadyRead(100);
        }
        return false;
    }
    void say(const QByteArray& command) {
        process.write(command + '\n');
        process.waitForBytesWritten(1000);
    }

    QProcess process;
};

class ChatWindowCapture : public DaemonFixture {
protected:
    std::vector<std::string> stored(const QString& sessionId) const {
        helper::Store store = h.openStore();
        helper::Query q = store.db().prepare(
            "SELECT role || ': ' || text FROM messages WHERE session_id = '" + sessionId +
            "' ORDER BY seq");
        std::vector<std::string> out;
        while (q.next())
            out.push_back(q.text(0).toStdString());
        return out;
    }
    QByteArray allText() const {
        helper::Store store = h.openStore();
        helper::Query q = store.db().prepare(
            "SELECT group_concat(text, '|') FROM (SELECT text FROM messages UNION ALL "
            "SELECT title FROM sessions)");
        return q.next() ? q.text(0).toUtf8() : QByteArray();
    }
    QJsonObject appStatus(const QString& name) const {
        const QJsonArray apps = parseObject(readFile(h.profile.appStatusFile))
                                    .value(QStringLiteral("apps"))
                                    .toArray();
        for (const QJsonValue& app : apps)
            if (app.toObject().value(QStringLiteral("app_name")).toString() == name)
                return app.toObject();
        return {};
    }

    A11ySession session;
};

TEST_F(ChatWindowCapture, TurnsOfAChatPageAreStoredUnderItsConversationButNoSecret) {
    const QString missing = session.start(true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    ASSERT_TRUE(session.setAccessibilityEnabled(true));

    ChatPage page(session.environment(), QStringLiteral("https://claude.ai/chat/") + kConversation,
                  QStringLiteral("Tulips - Claude"));
    ASSERT_TRUE(page.waitFor("ready"));
    page.say("user How deep should tulip bulbs go?");
    page.say("assistant About 15 cm, three times the bulb's height.");
    ASSERT_TRUE(page.waitFor("shown 2"));

    startDaemon({QStringLiteral("--status-interval-ms"), QStringLiteral("200")});
    const QString sessionId = QStringLiteral("claude:") + kConversation;
    EXPECT_TRUE(eventually([&] { return stored(sessionId).size() == 2; }, kPatienceMs))
        << h.home.read(QStringLiteral(".local/state/Mimora/logs/capture.log")).toStdString();

    // A turn that appears while capture runs is added after the others. A reply that
    // pauses while streaming in is stored, and its row then grows with it: one row, whole.
    page.say("user And in sandy soil?");
    page.say("assistant A little deeper");
    ASSERT_TRUE(page.waitFor("shown 4"));
    EXPECT_TRUE(eventually([&] { return stored(sessionId).size() == 4; }, kPatienceMs));
    page.say("more than that: about 20 cm.");
    ASSERT_TRUE(page.waitFor("grown 4"));
    const std::vector<std::string> whole = {
        "user: How deep should tulip bulbs go?",
        "assistant: About 15 cm, three times the bulb's height.", "user: And in sandy soil?",
        "assistant: A little deeper than that: about 20 cm."};
    EXPECT_TRUE(eventually([&] { return stored(sessionId) == whole; }, kPatienceMs))
        << testing::PrintToString(stored(sessionId));
    // Search finds the reply by the words that came late.
    {
        helper::Store store = h.openStore();
        helper::Query q = store.db().prepare(
            "SELECT count(*) FROM message_fts WHERE message_fts MATCH '\"about 20\"'");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.integer(0), 1);
    }

    // A key pasted into the chat is stored masked, and the app's status counts it.
    page.say("user my key is glpat-k3Lmk3Lmk3Lmk3Lmk3Lm");
    ASSERT_TRUE(page.waitFor("shown 5"));
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::string> turns = stored(sessionId);
        return turns.size() == 5 && turns.back() == "user: my key is [secret removed: GitLab token]";
    }, kPatienceMs)) << testing::PrintToString(stored(sessionId));
    EXPECT_TRUE(eventually([&] {
        return appStatus(QStringLiteral("Claude")).value(QStringLiteral("secrets_removed")).toInt() == 1;
    }, kPatienceMs));

    const QByteArray everything = allText();
    EXPECT_FALSE(everything.contains("glpat-")) << everything.toStdString();
    EXPECT_FALSE(everything.contains("hunter2")) << everything.toStdString();
    EXPECT_FALSE(everything.contains("unsent draft")) << everything.toStdString();
    EXPECT_FALSE(everything.contains("Recents")) << everything.toStdString();

    // The app's status tells of reads that worked and of something stored.
    EXPECT_TRUE(eventually([&] {
        const QJsonObject claude = appStatus(QStringLiteral("Claude"));
        return claude.contains(QStringLiteral("last_successful_ax_at")) &&
               claude.contains(QStringLiteral("last_capture_at")) &&
               claude.value(QStringLiteral("consecutive_ax_failures")).toInt(-1) == 0;
    }, kPatienceMs));
    EXPECT_EQ(daemon->stop(SIGTERM), 0);
    EXPECT_FALSE(readFile(h.profile.captureErrorLog).contains("Accessibility permission"));
}

// What a page shows during a privacy pause is never stored, however short the pause,
// whether it stopped the service or found it running; what is said after it is. The marks
// are written as the application's pause and resume write them.
TEST_F(ChatWindowCapture, WhatAPageShowedDuringAPauseIsNeverStored) {
    const QString missing = session.start(true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    ASSERT_TRUE(session.setAccessibilityEnabled(true));
    const auto mark = [&](const QByteArray& word) {
        QSaveFile f(h.profile.dataFolder + QStringLiteral("/capture-paused"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(word + '\n');
        ASSERT_TRUE(f.commit());
    };

    ChatPage page(session.environment(), QStringLiteral("https://claude.ai/chat/") + kConversation,
                  QStringLiteral("Tulips - Claude"));
    ASSERT_TRUE(page.waitFor("ready"));
    page.say("user How deep should tulip bulbs go?");
    page.say("assistant About 15 cm.");
    ASSERT_TRUE(page.waitFor("shown 2"));
    startDaemon({QStringLiteral("--status-interval-ms"), QStringLiteral("200")});
    const QString sessionId = QStringLiteral("claude:") + kConversation;
    ASSERT_TRUE(eventually([&] { return stored(sessionId).size() == 2; }, kPatienceMs));

    // Paused while the service runs (the pause could not stop it): it ends by itself.
    ASSERT_NO_FATAL_FAILURE(mark("paused"));
    EXPECT_EQ(daemon->wait(), 0);
    page.say("user My neighbour's address is 4 Elm Street");
    page.say("assistant Noted.");
    ASSERT_TRUE(page.waitFor("shown 4"));
    // Started during the pause, the service takes nothing and ends.
    {
        DaemonProcess early(h.home.path());
        EXPECT_EQ(early.wait(), 0);
    }
    // Resumed seconds later, well within a quick restart's grace.
    ASSERT_NO_FATAL_FAILURE(mark("resumed"));
    startDaemon({QStringLiteral("--status-interval-ms"), QStringLiteral("200")});
    page.say("user And in sandy soil?");
    page.say("assistant A little deeper.");
    ASSERT_TRUE(page.waitFor("shown 6"));
    const std::vector<std::string> expected = {"user: How deep should tulip bulbs go?", "assistant: About 15 cm.",
                                               "user: And in sandy soil?", "assistant: A little deeper."};
    EXPECT_TRUE(eventually([&] { return stored(sessionId) == expected; }, kPatienceMs))
        << testing::PrintToString(stored(sessionId));
    EXPECT_FALSE(allText().contains("Elm Street"));
    EXPECT_FALSE(QFile::exists(h.profile.dataFolder + QStringLiteral("/capture-paused")));
    EXPECT_EQ(daemon->stop(SIGTERM), 0);
}

TEST_F(ChatWindowCapture, APageOffTheChatSitesOrInAPrivateWindowIsNotRead) {
    const QString missing = session.start(true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    ASSERT_TRUE(session.setAccessibilityEnabled(true));

    ChatPage other(session.environment(), QStringLiteral("https://example.com/chat/abc"),
                   QStringLiteral("Notes - Chromium"));
    ChatPage hidden(session.environment(), QStringLiteral("https://claude.ai/chat/") + kConversation,
                    QStringLiteral("Tulips - Chromium (Incognito)"));
    for (ChatPage* page : {&other, &hidden}) {
        ASSERT_TRUE(page->waitFor("ready"));
        page->say("user private words");
        page->say("assistant private reply");
        ASSERT_TRUE(page->waitFor("shown 2"));
    }
    // The visible page marks the time by which the other two were read as well.
    ChatPage visible(session.environment(), QStringLiteral("https://chatgpt.com/c/abc-1"),
                     QStringLiteral("ChatGPT - Chromium"));
    ASSERT_TRUE(visible.waitFor("ready"));
    visible.say("user public words");
    visible.say("assistant public reply");
    ASSERT_TRUE(visible.waitFor("shown 2"));

    startDaemon();
    EXPECT_TRUE(eventually([&] { return stored(QStringLiteral("chatgpt:abc-1")).size() == 2; },
                           kPatienceMs));
    EXPECT_FALSE(allText().contains("private")) << allText().toStdString();
}

// Pages are read when they tell of a change; one that tells nothing is read on a clock.
TEST_F(ChatWindowCapture, APageThatSendsNoEventsIsStillRead) {
    const QString missing = session.start(true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    ASSERT_TRUE(session.setAccessibilityEnabled(true));
    ChatPage page(session.environment(), QStringLiteral("https://chatgpt.com/c/abc-3"),
                  QStringLiteral("ChatGPT - Chromium"), {QStringLiteral("silent")});
    ASSERT_TRUE(page.waitFor("ready"));

    startDaemon();
    page.say("user quiet question");
    page.say("assistant quiet answer");
    ASSERT_TRUE(page.waitFor("shown 2"));
    EXPECT_TRUE(eventually([&] {
        return stored(QStringLiteral("chatgpt:abc-3")) ==
               std::vector<std::string>{"user: quiet question", "assistant: quiet answer"};
    }, kPatienceMs));
}

// A conversation page from which no turn can be read is a failed read, with its reason;
// the same app's status recovers once its turns read.
TEST_F(ChatWindowCapture, AConversationThatReadsEmptyIsAFailure) {
    const QString missing = session.start(true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    ASSERT_TRUE(session.setAccessibilityEnabled(true));
    ChatPage page(session.environment(), QStringLiteral("https://chatgpt.com/c/abc-2"),
                  QStringLiteral("ChatGPT - Chromium"));
    ASSERT_TRUE(page.waitFor("ready"));

    startDaemon({QStringLiteral("--status-interval-ms"), QStringLiteral("200")});
    EXPECT_TRUE(eventually([&] {
        const QJsonObject chatgpt = appStatus(QStringLiteral("ChatGPT"));
        return chatgpt.value(QStringLiteral("consecutive_ax_failures")).toInt() >= 1 &&
               chatgpt.value(QStringLiteral("last_error")).toString().contains(
                   QLatin1String("no turn")) &&
               !chatgpt.contains(QStringLiteral("last_successful_ax_at"));
    }, kPatienceMs)) << readFile(h.profile.appStatusFile).toStdString();

    page.say("user hello");
    EXPECT_TRUE(eventually([&] {
        const QJsonObject chatgpt = appStatus(QStringLiteral("ChatGPT"));
        return chatgpt.value(QStringLiteral("consecutive_ax_failures")).toInt(-1) == 0 &&
               !chatgpt.contains(QStringLiteral("last_error")) &&
               chatgpt.contains(QStringLiteral("last_successful_ax_at"));
    }, kPatienceMs)) << readFile(h.profile.appStatusFile).toStdString();
}

// With the accessibility bus missing, or present but switched off, the error log says so
// in the words the application looks for, and its health evaluation reports the denial.
TEST_F(ChatWindowCapture, ABusThatIsOffOrMissingIsReportedAsADenial) {
    for (const bool launched : {false, true}) {
        SCOPED_TRACE(launched ? "switched off" : "no accessibility bus");
        HelperHome home;
        A11ySession desktop;
        const QString missing = desktop.start(launched);
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        if (launched) {
            ASSERT_TRUE(desktop.setAccessibilityEnabled(false));
        }
        DaemonProcess daemonHere(home.home.path());
        ASSERT_TRUE(daemonHere.waitUntilServing(home.profile.helperSocket));
        EXPECT_TRUE(eventually(
            [&] {
                return captureLogShowsAccessibilityDenied(home.profile.captureErrorLog,
                                                          QDateTime::currentDateTimeUtc());
            },
            kPatienceMs))
            << readFile(home.profile.captureErrorLog).toStdString();
        EXPECT_EQ(daemonHere.stop(SIGTERM), 0);
    }
}

} // namespace
