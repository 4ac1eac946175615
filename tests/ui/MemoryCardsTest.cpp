// The Pinned and Memory Brief cards: their rules case by case, then the views over a real
// manager, clicked.

#include "PopoverHarness.h"
#include "memory/RecallPrompt.h"
#include "ui/MemoryCardRules.h"

#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;
using namespace mimora::preview;

namespace {

// Derives the session id and title from the pin id, so pin("a") gets session s-a and title Pin a.
// The scope stays unset unless one is given.
PinEntry pin(const QString& id, const QString& source = "claude", std::optional<QString> scope = std::nullopt) {
    PinEntry p;
    p.pin_id = id;
    p.session_id = "s-" + id;
    p.source = source;
    p.title = "Pin " + id;
    p.scope = std::move(scope);
    return p;
}

// Builds pins "1" to "n" from claude; an n of zero or less gives an empty list.
PinList pins(int n) {
    PinList out;
    for (int i = 1; i <= n; ++i)
        out.push_back(pin(QString::number(i)));
    return out;
}

// Each entry gets a fresh UUID and the same "2 h ago" text, so tests find rows by topic, not by
// id.
BriefEntry entry(const QString& app, const QString& topic, std::optional<QString> session = std::nullopt) {
    return {QUuid::createUuid(), app, topic, "2 h ago", "p", "q", std::move(session)};
}

PopoverHarness& harness(PreviewSession& s) {
    return dynamic_cast<PopoverHarness&>(s.scene());
}

void expectNoWarnings(const PreviewSession& s) {
    EXPECT_TRUE(s.warnings().isEmpty()) << s.warnings().join("\n").toStdString();
}

// Entries are named action-<label>, and the tests read a null result as the menu being closed.
QQuickItem* menuEntry(PreviewSession& s, const QString& label) {
    return byName(s, "action-" + label);
}

// Clicks a menu entry once the opened menu has been drawn, which lays its entries out.
bool choose(PreviewSession& s, const QString& label) {
    s.grab();
    return clickItem(s, menuEntry(s, label));
}

} // namespace

// The brief card shows if any of its three inputs holds, and the pinned card only with at least
// one pin. Existing entries outrank the generating state. Any session count but zero, negatives
// included, gives the no-brief text. The hint shows when there are sessions or when the second
// flag is set.
TEST(MemoryCardRules, PresenceBodyAndEmptyTexts) {
    EXPECT_FALSE(briefCardPresent(false, false, 0));
    EXPECT_TRUE(briefCardPresent(true, false, 0));
    EXPECT_TRUE(briefCardPresent(false, true, 0));
    EXPECT_TRUE(briefCardPresent(false, false, 1));
    EXPECT_FALSE(pinnedCardPresent(0));
    EXPECT_TRUE(pinnedCardPresent(1));

    EXPECT_EQ(briefBody(true, false), BriefBody::generating);
    EXPECT_EQ(briefBody(true, true), BriefBody::entries); // entries stay while a fetch runs
    EXPECT_EQ(briefBody(false, true), BriefBody::entries);
    EXPECT_EQ(briefBody(false, false), BriefBody::empty);
    EXPECT_EQ(briefEmptyText(3), "No useful brief yet. Try refresh after more activity.");
    EXPECT_EQ(briefEmptyText(-1), "No useful brief yet. Try refresh after more activity.");
    EXPECT_EQ(briefEmptyText(0), "No sessions yet.");
    EXPECT_TRUE(briefShowsHint(3, false));
    EXPECT_TRUE(briefShowsHint(0, true));
    EXPECT_FALSE(briefShowsHint(0, false));
}

// Lookups match case exactly. Capitalised app names get brief colours and lower-case sources get
// pin colours. Any other spelling, the empty name included, falls back to the one colour both
// functions share.
TEST(MemoryCardRules, DotsMatchNamesExactly) {
    const std::vector<std::tuple<QString, const char*, const char*>> cases = {
        // brief app or pin source, brief dot, pin dot
        {"Claude", "#d97757", "#8a8784"},   {"claude", "#8a8784", "#d97757"},
        {"ChatGPT", "#10a37f", "#8a8784"},  {"chatgpt", "#8a8784", "#10a37f"},
        {"Codex", "#6e8fe2", "#8a8784"},    {"gemini", "#8a8784", "#c58fe5"},
        {"Perplexity", "#20808d", "#8a8784"}, {"perplexity", "#8a8784", "#20808d"},
        {"", "#8a8784", "#8a8784"},        {"Grok", "#8a8784", "#8a8784"},
    };
    for (const auto& [name, briefDot, pinDot] : cases) {
        EXPECT_EQ(briefDotColor(name).name(), briefDot) << name.toStdString();
        EXPECT_EQ(pinDotColor(name).name(), pinDot) << name.toStdString();
    }
}

// Only the exact lower-case scope "session" reads Full; "Session", "section" and no scope all read
// Section. With limits {5, 38, 8}, five pins fit, six scroll, and the cap is 8 × 38 = 304.
TEST(MemoryCardRules, PinTitleScopeAndListLimits) {
    EXPECT_EQ(pinnedCardTitle(6), "Pinned · 6");
    EXPECT_EQ(pinScopeBadge(pin("a", "claude", QString("session"))), "Full");
    EXPECT_EQ(pinScopeBadge(pin("a", "claude", QString("Session"))), "Section");
    EXPECT_EQ(pinScopeBadge(pin("a", "claude", QString("section"))), "Section");
    EXPECT_EQ(pinScopeBadge(pin("a")), "Section");

    const PinListLimits limits{5, 38, 8};
    EXPECT_FALSE(pinListLayout(5, limits).scrolls);
    EXPECT_TRUE(pinListLayout(6, limits).scrolls);
    EXPECT_DOUBLE_EQ(pinListLayout(6, limits).maxHeight, 304);
}

// Every brief action must be non-destructive. The pin menu must hold at least two actions, and its
// last one must equal the whole unpin action, flags included.
TEST(MemoryCardRules, MenusStartWithTheRecallPromptAndUnpinIsLastAndRed) {
    const auto brief = briefMenuActions(entry("Claude", "t", QString("s")));
    ASSERT_FALSE(brief.empty());
    EXPECT_EQ(brief.front().label, "Copy recall prompt");
    EXPECT_EQ(brief.front().icon, "arrow.uturn.backward");
    for (const MenuAction& a : brief)
        EXPECT_FALSE(a.destructive);

    const auto pinned = pinMenuActions(pin("a"));
    ASSERT_GE(pinned.size(), 2u);
    EXPECT_EQ(pinned.front().label, "Copy recall prompt");
    EXPECT_EQ(pinned.back(), (MenuAction{"unpin", "Unpin", "pin.slash", true, true}));
}

// Runs with 5, 6 and 12 pins. With five, the list takes its full content height and does not
// flick. From six on, it flicks, shows a scroll bar and stops at 304, a cap that 12 rows reach.
TEST(MemoryCardViews, FivePinsStandInTheCardSixScrollWithinEightRows) {
    for (int count : {5, 6, 12}) {
        SCOPED_TRACE(count);
        const PreviewFixture fixture = harnessFixture([count](PopoverHarness& h) { h.state->setPins(pins(count)); });
        PreviewSession session(fixture, Palette::light, false);
        ASSERT_TRUE(session.loaded());
        expectNoWarnings(session);
        EXPECT_TRUE(session.visibleTexts().contains(QString("Pinned · %1").arg(count)));
        QQuickItem* list = byName(session, "pinList");
        ASSERT_NE(list, nullptr);
        const bool scrolls = count > 5;
        EXPECT_EQ(list->property("interactive").toBool(), scrolls);
        EXPECT_EQ(byName(session, "pinScrollBar") != nullptr, scrolls);
        const qreal rows = list->property("contentHeight").toReal();
        // With six pins the content may still be under 304, so the expected height is the smaller
        // of the two.
        EXPECT_DOUBLE_EQ(list->height(), scrolls ? std::min<qreal>(rows, 304) : rows);
        EXPECT_LE(list->height(), 304);
        if (count == 12) {
            EXPECT_DOUBLE_EQ(list->height(), 304);
        }
        EXPECT_TRUE(session.visibleTexts().contains(
            "Say \"mimo: pin this\" to save the latest useful section. You can ask for the full conversation later."));
    }
}

// Pin a has a session scope and reads Full; pin b has none and reads Section.
TEST(MemoryCardViews, PinnedRowMenuCopiesAndUnpins) {
    const PreviewFixture fixture = harnessFixture([](PopoverHarness& h) {
        h.state->setPins({pin("a", "codex", QString("session")), pin("b")});
    });
    PreviewSession session(fixture, Palette::dark, false);
    PopoverHarness& h = harness(session);
    EXPECT_TRUE(session.visibleTexts().contains("Full"));
    EXPECT_TRUE(session.visibleTexts().contains("Section"));

    // A tap opens the menu, a second tap closes it.
    ASSERT_TRUE(clickItem(session, byName(session, "pinnedRow-a")));
    ASSERT_NE(menuEntry(session, "Copy recall prompt"), nullptr);
    ASSERT_NE(menuEntry(session, "Unpin"), nullptr);
    ASSERT_TRUE(clickItem(session, byName(session, "pinnedRow-a")));
    EXPECT_EQ(menuEntry(session, "Unpin"), nullptr);

    // Choosing an entry copies the pin's recall prompt, raises a toast and closes the menu.
    ASSERT_TRUE(clickItem(session, byName(session, "pinnedRow-a")));
    ASSERT_TRUE(choose(session, "Copy recall prompt"));
    EXPECT_EQ(h.env.clipboard.current(), pinRecallPrompt(pin("a", "codex", QString("session"))));
    EXPECT_EQ(h.state->toastMessage(), "Recall prompt copied");
    EXPECT_EQ(menuEntry(session, "Copy recall prompt"), nullptr);

    ASSERT_TRUE(clickItem(session, byName(session, "pinnedRow-b")));
    ASSERT_TRUE(choose(session, "Unpin"));
    // Unpinning goes through the main queue. After it runs and the bindings settle, the count
    // drops to one and b's row and menu are gone.
    h.env.dispatcher.runMain();
    QCoreApplication::processEvents();
    EXPECT_TRUE(session.visibleTexts().contains("Pinned · 1"));
    EXPECT_EQ(byName(session, "pinnedRow-b"), nullptr);
    EXPECT_EQ(menuEntry(session, "Unpin"), nullptr);

    ASSERT_TRUE(clickItem(session, byName(session, "pinnedRow-a")));
    ASSERT_TRUE(choose(session, "Unpin"));
    h.env.dispatcher.runMain();
    QCoreApplication::processEvents();
    // With the last pin removed, the card itself leaves the view.
    EXPECT_EQ(byName(session, "pinnedCard"), nullptr);
    expectNoWarnings(session);
}

// Each case sets the generating flag, session count and entries on a fresh harness. It then checks
// whether the card is present and which texts are shown and hidden.
TEST(MemoryCardViews, BriefCardStates) {
    struct Case {
        const char* what;
        bool generating;
        int sessions;
        std::vector<BriefEntry> entries;
        bool present;
        QStringList shown;
        QStringList hidden;
    };
    const QString noBrief = "No useful brief yet. Try refresh after more activity.";
    const Case cases[] = {
        {"nothing at all", false, 0, {}, false, {}, {"Memory Brief"}},
        {"sessions, no brief", false, 3, {}, true, {"Memory Brief", noBrief, "mimo:", "<topic> · pin this"},
         {"Generating…", "No sessions yet."}},
        {"first fetch", true, 0, {}, true, {"Memory Brief", "Generating…"}, {noBrief, "mimo:", "No sessions yet."}},
        {"fetching over a brief", true, 3, {entry("Claude", "Release plan")}, true,
         {"Claude", "2 h ago", "Release plan", "mimo:"}, {"Generating…", noBrief}},
        {"a brief without sessions", false, 0, {entry("codex", "Parser bug")}, true, {"codex", "Parser bug", "mimo:"},
         {"No sessions yet."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PreviewFixture fixture = harnessFixture([&c](PopoverHarness& h) {
            h.state->setIsGeneratingBrief(c.generating);
            h.state->setSessionCount(c.sessions);
            h.state->setBriefEntries(c.entries);
        });
        PreviewSession session(fixture, Palette::light, false);
        expectNoWarnings(session);
        EXPECT_EQ(byName(session, "briefCard") != nullptr, c.present);
        const QStringList texts = session.visibleTexts();
        for (const QString& t : c.shown)
            EXPECT_TRUE(texts.contains(t)) << t.toStdString();
        for (const QString& t : c.hidden)
            EXPECT_FALSE(texts.contains(t)) << t.toStdString();
        // The refresh button must be disabled exactly while generating. Where the card is absent
        // there is no button to check.
        if (QQuickItem* refresh = byName(session, "briefRefresh")) {
            EXPECT_EQ(refresh->isEnabled(), !c.generating);
        }
    }
}

TEST(MemoryCardViews, BriefRowMenuCopiesThePromptAndRefreshFetches) {
    const BriefEntry shown = entry("Claude", "Release plan", QString("abc"));
    // Draining first clears the start-up work, so the runMain after the refresh click handles only
    // the refresh.
    const PreviewFixture fixture = harnessFixture([&shown](PopoverHarness& h) {
        h.env.dispatcher.drain(); // the start-up work, with no back-end to answer
        h.state->setSessionCount(4);
        h.state->setBriefEntries({shown});
    });
    PreviewSession session(fixture, Palette::light, false);
    PopoverHarness& h = harness(session);

    ASSERT_TRUE(clickItem(session, byName(session, "threadRow-Release plan")));
    ASSERT_TRUE(choose(session, "Copy recall prompt"));
    EXPECT_EQ(h.env.clipboard.current(), briefRecallPrompt(shown));
    // The session id abc leads the copied prompt.
    EXPECT_TRUE(h.env.clipboard.current().startsWith("mimo: read session abc\n"));
    EXPECT_EQ(h.state->toastMessage(), "Recall prompt copied");
    EXPECT_EQ(menuEntry(session, "Copy recall prompt"), nullptr);

    ASSERT_TRUE(clickItem(session, byName(session, "briefRefresh")));
    h.env.dispatcher.runMain();
    // Refreshing starts generation and disables the button, while the shown entry stays up, since
    // briefBody keeps entries over generating.
    EXPECT_TRUE(h.state->isGeneratingBrief());
    QCoreApplication::processEvents();
    EXPECT_FALSE(byName(session, "briefRefresh")->isEnabled());
    EXPECT_TRUE(session.visibleTexts().contains("Release plan"));
    expectNoWarnings(session);
}

// The same markup-laden topic is used as a brief topic and as a pin title, and both text items
// must show it raw.
TEST(MemoryCardViews, MarkupInChatTextIsShownAsWritten) {
    const QString topic = "<b>Bold</b> <img src=\"http://127.0.0.1:9/x.png\"> plan";
    const PreviewFixture fixture = harnessFixture([&topic](PopoverHarness& h) {
        h.state->setSessionCount(1);
        h.state->setBriefEntries({entry("Claude", topic)});
        PinEntry p = pin("a");
        p.title = topic;
        h.state->setPins({p});
    });
    PreviewSession session(fixture, Palette::light, false);
    int found = 0;
    // Walks every item, visible or not, and counts the text items whose text equals the topic
    // exactly.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->inherits("QQuickText") && item->property("text").toString() == topic) {
            ++found;
            EXPECT_EQ(item->property("textFormat").toInt(), 0); // Text.PlainText
        }
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(session.window()->contentItem());
    // Two matches are expected: one for the brief row and one for the pinned row.
    EXPECT_EQ(found, 2);
    expectNoWarnings(session);
}
