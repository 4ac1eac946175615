#include "A11ySession.h"
#include "ChatBrowser.h"
#include "DaemonFixture.h"

#include <QJsonArray>
#include <gmock/gmock.h>

using namespace mimora;
using namespace mimora::test;

namespace {

// How long a page may take to be read before a case fails: a browser starting beside other
// work on two cores can take many times its usual few seconds, and every wait below ends
// as soon as its condition holds.
constexpr int kPatienceMs = 120000;

// A chat page built the way the chat sites build theirs: each turn an article whose
// speaker is told by a heading that only screen readers see, replies in Markdown. Turns
// that come later are fetched from the page's address + ".more", as a site's own script
// fetches them; once shown, the page asks for its address + ".shown".
QByteArray chatPage(const QByteArray& title, const QByteArray& turns,
                    const QByteArray& script = {}) {
    return "<!doctype html><html><head><meta charset=utf-8><title>" + title +
           "</title><style>"
           ".sr-only{position:absolute;width:1px;height:1px;padding:0;margin:-1px;"
           "overflow:hidden;clip:rect(0,0,0,0);white-space:nowrap;border:0}"
           "main{height:600px;overflow-y:auto}"
           "</style></head><body>"
           "<nav><h2>Recents</h2><ul><li><a href='/c/other'>Older chat</a></li></ul></nav>"
           "<main id=thread>" + turns + "<div id=more></div></main>"
           "<form><textarea aria-label='Message'>unsent draft</textarea>"
           "<input type=password value=hunter2><button>Send</button></form>"
           "<script>let more='';setInterval(async()=>{try{"
           "const r=await fetch(location.pathname+'.more',{cache:'no-store'});"
           "if(r.ok){const t=await r.text();if(t!==more){more=t;"
           "document.getElementById('more').innerHTML=t;"
           "fetch(location.pathname+'.shown',{cache:'no-store'});}}}catch(e){}},250);" +
           script + "</script></body></html>";
}

QByteArray userTurn(const QByteArray& html) {
    return "<article><h5 class=sr-only>You said:</h5><div><p>" + html + "</p></div></article>";
}

QByteArray replyTurn(const QByteArray& html, const QByteArray& id = {}) {
    return "<article><h6 class=sr-only>ChatGPT said:</h6><div" +
           (id.isEmpty() ? QByteArray() : " id=" + id) + ">" + html + "</div></article>";
}

class BrowserCapture : public DaemonFixture,
                       public ::testing::WithParamInterface<ChatBrowser::Kind> {
protected:
    void SetUp() override {
        const QString missing = session.start(true);
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(session.setAccessibilityEnabled(true));
        const QString noSites = sites.start();
        ASSERT_TRUE(noSites.isEmpty()) << noSites.toStdString();
    }

    // Shows `html` at `address` in the browser under test.
    void open(const QString& address, const QByteArray& html, bool exposeWebContent = true) {
        sites.addPage(address, html);
        browser.emplace(GetParam(), sites, session.environment(), address, exposeWebContent);
        ASSERT_TRUE(browser->error().isEmpty()) << browser->error().toStdString();
    }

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
    std::string log() {
        return (readFile(h.profile.captureErrorLog) + "\n" +
                h.home.read(QStringLiteral(".local/state/Mimora/logs/capture.log")) + "\n" +
                (browser ? browser->diagnosis() : QString()).toUtf8())
            .toStdString();
    }

    A11ySession session;
    ChatSites sites;
    std::optional<ChatBrowser> browser;
};

// Each turn once, in reading order, its inline formatting kept as text, its lists and
// code intact; the speakers told by labels only screen readers see; nothing typed, no
// password and none of the page's furniture.
TEST_P(BrowserCapture, MarkdownTurnsAreReadOnceWithTheirFormatting) {
    const QByteArray reply =
        "<p>About <strong>15 cm</strong>, see <a href='/guide'>the guide</a> and use "
        "<code>trowel</code>.</p>"
        "<ul><li>Pointy end up</li><li>Water <em>once</em></li></ul>"
        "<pre><code>depth = 3 * height\nspacing = 10</code></pre>";
    open(QStringLiteral("https://chatgpt.com/c/md-1"),
         chatPage("Tulips", userTurn("How deep should <b>tulip</b> bulbs go?") +
                                replyTurn(reply) + userTurn("Thanks!")));
    startDaemon({QStringLiteral("--status-interval-ms"), QStringLiteral("200")});
    const std::vector<std::string> whole = {
        "user: How deep should tulip bulbs go?",
        "assistant: About 15 cm, see the guide and use trowel.\n\u2022 Pointy end up\n\u2022 Water once\n"
        "depth = 3 * height\nspacing = 10",
        "user: Thanks!"};
    EXPECT_TRUE(eventually([&] { return stored(QStringLiteral("chatgpt:md-1")) == whole; },
                           kPatienceMs))
        << testing::PrintToString(stored(QStringLiteral("chatgpt:md-1"))) << log();
    // A site read in a browser counts as its app running, and read.
    EXPECT_TRUE(eventually([&] {
        const QJsonObject s = appStatus(QStringLiteral("ChatGPT"));
        return s.value(QStringLiteral("is_running")).toBool() &&
               s.contains(QStringLiteral("last_successful_ax_at")) &&
               s.value(QStringLiteral("consecutive_ax_failures")).toInt(-1) == 0;
    }, kPatienceMs)) << readFile(h.profile.appStatusFile).toStdString();
    const QByteArray everything = allText();
    for (const char* secret : {"hunter2", "unsent draft", "Recents", "Older chat"})
        EXPECT_FALSE(everything.contains(secret)) << everything.toStdString();
}

// A long thread holds turns scrolled out of view: all of them are read. What the page
// hides (display:none, aria-hidden, a closed disclosure) stays unread.
TEST_P(BrowserCapture, TurnsScrolledAwayAreReadAndHiddenOnesAreNot) {
    QByteArray turns;
    for (int i = 1; i <= 15; ++i)
        turns += userTurn("question " + QByteArray::number(i)) +
                 replyTurn("<p>answer " + QByteArray::number(i) + "</p>");
    turns += replyTurn("<p>shown</p><p style='display:none'>hidden by style</p>"
                       "<p aria-hidden=true>hidden from readers</p>"
                       "<details><summary>Sources</summary><p>collapsed part</p></details>");
    // The thread is scrolled to its end, as a chat site does on load.
    open(QStringLiteral("https://chatgpt.com/c/long-1"),
         chatPage("Long", turns, "const t=document.getElementById('thread');"
                                 "t.scrollTop=t.scrollHeight;"));
    // Reading starts once the page has loaded (its script is polling): what this case is
    // about is the scrolled-away turns, not a thread still arriving.
    ASSERT_TRUE(eventually([&] { return sites.requested(QStringLiteral("https://chatgpt.com/c/long-1.more")); },
                           kPatienceMs));
    startDaemon();
    EXPECT_TRUE(eventually([&] { return stored(QStringLiteral("chatgpt:long-1")).size() == 31; },
                           kPatienceMs))
        << testing::PrintToString(stored(QStringLiteral("chatgpt:long-1"))) << log();
    const std::vector<std::string> rows = stored(QStringLiteral("chatgpt:long-1"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "user: question 1");
    // A disclosure's summary is a control, no part of what was said.
    EXPECT_EQ(rows.back(), "assistant: shown");
    const QByteArray everything = allText();
    for (const char* hidden : {"hidden by style", "hidden from readers", "collapsed part"})
        EXPECT_FALSE(everything.contains(hidden)) << everything.toStdString();
}

// A reply streaming in, with a pause in the middle, ends as one row holding all of it.
TEST_P(BrowserCapture, AStreamedReplyIsStoredOnceWhole) {
    const QByteArray script =
        "const parts=['Plant them ','in autumn, ','<strong>six weeks</strong> ','before frost.'];"
        "let i=0;const r=document.getElementById('r');"
        "function step(){r.innerHTML+=parts[i++];if(i<parts.length)"
        "setTimeout(step,i==2?1500:300);}setTimeout(step,1500);";
    open(QStringLiteral("https://chatgpt.com/c/stream-1"),
         chatPage("Stream", userTurn("When to plant tulips?") +
                                "<article><h6 class=sr-only>ChatGPT said:</h6><div><p id=r></p>"
                                "</div></article>",
                  script));
    startDaemon();
    const std::vector<std::string> whole = {
        "user: When to plant tulips?",
        "assistant: Plant them in autumn, six weeks before frost."};
    EXPECT_TRUE(eventually([&] { return stored(QStringLiteral("chatgpt:stream-1")) == whole; },
                           kPatienceMs))
        << testing::PrintToString(stored(QStringLiteral("chatgpt:stream-1"))) << log();
}

// Accessibility switched off and on again while the daemon runs: it connects anew, finds
// the windows again and goes on storing what appears.
TEST_P(BrowserCapture, CaptureGoesOnAfterAccessibilityIsSwitchedOffAndOn) {
    const QString address = QStringLiteral("https://chatgpt.com/c/toggle-1");
    open(address, chatPage("Toggle", userTurn("first question") + replyTurn("<p>first answer</p>")));
    startDaemon({QStringLiteral("--accessibility-probe-ms"), QStringLiteral("300"),
                 QStringLiteral("--status-interval-ms"), QStringLiteral("200")});
    const QString id = QStringLiteral("chatgpt:toggle-1");
    ASSERT_TRUE(eventually([&] { return stored(id).size() == 2; }, kPatienceMs)) << log();

    ASSERT_TRUE(session.setAccessibilityEnabled(false));
    ASSERT_TRUE(eventually([&] {
        return readFile(h.profile.captureErrorLog).contains("Accessibility permission");
    }, kPatienceMs)) << log();
    // The page open while nothing can be read is a failure of its site, not capture.
    EXPECT_TRUE(eventually([&] {
        const QJsonObject s = appStatus(QStringLiteral("ChatGPT"));
        return s.value(QStringLiteral("is_running")).toBool() &&
               s.value(QStringLiteral("consecutive_ax_failures")).toInt() >= 3 &&
               s.value(QStringLiteral("last_error")).toString().contains(
                   QLatin1String("turned off"));
    }, kPatienceMs)) << readFile(h.profile.appStatusFile).toStdString();
    ASSERT_TRUE(session.setAccessibilityEnabled(true));
    sites.addPage(address + QStringLiteral(".more"),
                  userTurn("second question") + replyTurn("<p>second answer</p>"));
    EXPECT_TRUE(eventually([&] { return stored(id).size() == 4; }, kPatienceMs))
        << testing::PrintToString(stored(id)) << log();
}

// Chromium started without exposing its pages shows the chat page to the user but an
// empty frame on the bus: capture says so, with what to do, instead of claiming it reads.
TEST(ChromiumWithoutAccessibility, AnEmptyPageIsReportedWithWhatToDo) {
    A11ySession session;
    const QString missing = session.start(true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    ASSERT_TRUE(session.setAccessibilityEnabled(true));
    ChatSites sites;
    ASSERT_TRUE(sites.start().isEmpty());
    const QString address = QStringLiteral("https://chatgpt.com/c/bare-1");
    sites.addPage(address, chatPage("Bare", userTurn("hidden question") +
                                                replyTurn("<p>hidden answer</p>")));
    ChatBrowser browser(ChatBrowser::Kind::Chromium, sites, session.environment(), address,
                        false);
    ASSERT_TRUE(browser.error().isEmpty()) << browser.error().toStdString();
    HelperHome h;
    DaemonProcess daemon(h.home.path(), {QStringLiteral("--status-interval-ms"),
                                         QStringLiteral("200")});
    ASSERT_TRUE(daemon.waitUntilServing(h.profile.helperSocket));
    const auto chatgpt = [&] {
        for (const QJsonValue& app : parseObject(readFile(h.profile.appStatusFile))
                                         .value(QStringLiteral("apps"))
                                         .toArray())
            if (app.toObject().value(QStringLiteral("app_name")) == QStringLiteral("ChatGPT"))
                return app.toObject();
        return QJsonObject();
    };
    // The page is open, and cannot be read: a failure that lasts, with what to do.
    EXPECT_TRUE(eventually([&] {
        const QJsonObject s = chatgpt();
        return s.value(QStringLiteral("is_running")).toBool() &&
               s.value(QStringLiteral("consecutive_ax_failures")).toInt() >= 3 &&
               s.value(QStringLiteral("last_error")).toString().contains(
                   QLatin1String("--force-renderer-accessibility"));
    }, kPatienceMs)) << readFile(h.profile.appStatusFile).toStdString()
               << readFile(h.profile.captureErrorLog).toStdString();
}

// Turns shown while capture was stopped for longer than a restart are taken once it runs
// again, unless the stop was a pause.
TEST(ChromiumAfterALongStop, TurnsShownMeanwhileAreTakenUnlessCaptureWasPaused) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "stopped");
        A11ySession session;
        ASSERT_TRUE(session.start(true).isEmpty());
        ASSERT_TRUE(session.setAccessibilityEnabled(true));
        ChatSites sites;
        ASSERT_TRUE(sites.start().isEmpty());
        const QString address = QStringLiteral("https://chatgpt.com/c/stop-1");
        sites.addPage(address, chatPage("Stop", userTurn("before") + replyTurn("<p>one</p>")));
        ChatBrowser browser(ChatBrowser::Kind::Chromium, sites, session.environment(), address);
        ASSERT_TRUE(browser.error().isEmpty()) << browser.error().toStdString();
        HelperHome h;
        const QString id = QStringLiteral("chatgpt:stop-1");
        const auto stored = [&] {
            helper::Store store = h.openStore();
            helper::Query q = store.db().prepare(
                "SELECT text FROM messages WHERE session_id = '" + id + "' ORDER BY seq");
            std::vector<std::string> out;
            while (q.next())
                out.push_back(q.text(0).toStdString());
            return out;
        };
        {
            DaemonProcess daemon(h.home.path());
            ASSERT_TRUE(daemon.waitUntilServing(h.profile.helperSocket));
            ASSERT_TRUE(eventually([&] { return stored().size() == 2; }, kPatienceMs));
            ASSERT_EQ(daemon.stop(SIGTERM), 0);
        }
        // The stop lasted two minutes.
        {
            helper::Store store = h.openStore();
            store.db()
                .prepare("UPDATE settings SET value = CAST(value AS INTEGER) - 120 "
                         "WHERE key = 'live_capture.stopped_at'")
                .run();
        }
        if (paused) {
            QFile marker(h.profile.dataFolder + QStringLiteral("/capture-paused"));
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        }
        const QByteArray meanwhile = userTurn("during") + replyTurn("<p>two</p>");
        sites.addPage(address + QStringLiteral(".more"), meanwhile);
        ASSERT_TRUE(eventually([&] { return sites.requested(address + QStringLiteral(".shown")); },
                               kPatienceMs));

        DaemonProcess daemon(h.home.path());
        ASSERT_TRUE(daemon.waitUntilServing(h.profile.helperSocket));
        // A turn said once capture runs again marks the time by which the page was read.
        sites.addPage(address + QStringLiteral(".more"),
                      meanwhile + userTurn("after") + replyTurn("<p>three</p>"));
        const std::vector<std::string> expected =
            paused ? std::vector<std::string>{"before", "one", "after", "three"}
                   : std::vector<std::string>{"before", "one", "during", "two", "after", "three"};
        EXPECT_TRUE(eventually([&] { return stored() == expected; }, kPatienceMs))
            << testing::PrintToString(stored());
        EXPECT_EQ(daemon.stop(SIGTERM), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserCapture,
                         ::testing::Values(ChatBrowser::Kind::Chromium,
                                           ChatBrowser::Kind::Firefox),
                         [](const ::testing::TestParamInfo<ChatBrowser::Kind>& p) {
                             return p.param == ChatBrowser::Kind::Chromium
                                        ? std::string("Chromium")
                                        : std::string("Firefox");
                         });

} // namespace
