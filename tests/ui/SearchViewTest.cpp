// The search window's states drawn in both palettes without a QML warning, each showing
// its own words; and the keyboard driving it.

#include "PopoverHarness.h"
#include "search/SearchSession.h"
#include "ui/Theme.h"
#include "ui/preview/PreviewSession.h"
#include "ui/preview/SearchFixtures.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::preview;

namespace {

// For one fixture, the texts that must be among the visible texts and the texts that must be
// absent from them.
struct Expected {
    const char* fixture;
    QStringList shown;
    QStringList hidden;
};

// These are shared so each state can also assert that the other state's banner is not shown.
const QString kPaused = "Capture is paused. Search still finds everything saved before the pause.";
const QString kNotRunning = "Mimora's capture service is not running";

// There is one entry per search fixture. The first test fails if `searchFixtures()` names a
// fixture missing here.
QList<Expected> expectations() {
    return {
        {"search-empty",
         {"Search everything you discussed", "Search your conversations", "All apps", "Claude", "Any time",
          "This week"},
         {kPaused, kNotRunning}},
        {"search-results",
         {"Sourdough starter schedule", "Database schema for the bakery shop", "Today 09:40", "Yesterday 18:05",
          "Claude", "Codex", "22 Oct"},
         {"Search everything you discussed", kPaused, "Copy recall prompt"}},
        {"search-no-results",
         {"Nothing matches \u201Clevain hydration\u201D", "Try fewer words, another app, or a longer time."},
         {"Sourdough starter schedule"}},
        {"search-daemon-not-running", {kNotRunning}, {"Sourdough starter schedule", "Searching…"}},
        {"search-paused", {kPaused, "Sourdough starter schedule"}, {kNotRunning}},
        {"search-reader",
         {"Copy recall prompt", "Pin conversation", "Open in Obsidian", "Hide from Obsidian",
          "How often should I feed the starter when it lives in the fridge?", "You", "AI"},
         {"Pinned"}},
        {"search-reader-pinned", {"Pinned", "Recall prompt copied", "Copy recall prompt"}, {"Pin conversation"}},
        {"search-not-set-up",
         {"Mimora's capture service is not set up yet"},
         {"Search everything you discussed", kNotRunning}},
        {"search-long-no-results", {"Try fewer words, another app, or a longer time."}, {"Sourdough starter schedule"}},
    };
}

// The styled snippet texts of the visible result rows.
QStringList snippetsShown(PreviewSession& s) {
    QStringList out;
    // The walk is a `std::function` so the lambda can call itself. It returns at a hidden item
    // without visiting its children, so snippets inside hidden rows are never collected.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
        if (!i->isVisible())
            return;
        if (i->objectName() == "snippet")
            out << i->property("text").toString();
        for (QQuickItem* c : i->childItems())
            walk(c);
    };
    walk(s.window()->contentItem());
    return out;
}

} // namespace

// Every fixture is checked in both palettes. Each one must load, render with no QML warning, have
// the expected logical size and background, and show or hide its listed texts.
TEST(SearchView, EveryStateInBothPalettesWithoutWarnings) {
    QStringList covered;
    for (const Expected& e : expectations()) {
        covered << e.fixture;
        const PreviewFixture* fixture = findPreviewFixture(e.fixture);
        ASSERT_NE(fixture, nullptr) << e.fixture;
        for (const Palette palette : {Palette::light, Palette::dark}) {
            SCOPED_TRACE(std::string(e.fixture) + (palette == Palette::dark ? " dark" : " light"));
            PreviewSession session(*fixture, palette, /*motion=*/false);
            // The warnings are put in the failure message, so a failed load says why.
            ASSERT_TRUE(session.loaded()) << session.warnings().join("\n").toStdString();
            const QImage image = session.grab();
            EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join("\n").toStdString();
            // The size is divided by the device pixel ratio so that a high-density screen still
            // measures 860 × 580.
            ASSERT_EQ(image.size() / image.devicePixelRatio(), QSize(860, 580));
            const MMTheme& t = palette == Palette::dark ? MMTheme::dark() : MMTheme::light();
            // The pixel two in from the bottom-right corner must be the palette's `bg`.
            EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), t.bg);
            const QStringList texts = session.visibleTexts();
            for (const QString& s : e.shown)
                EXPECT_TRUE(texts.contains(s)) << "missing: " << s.toStdString();
            for (const QString& s : e.hidden)
                EXPECT_FALSE(texts.contains(s)) << "should not show: " << s.toStdString();
        }
    }
    // The reverse check: a search fixture without an `Expected` entry fails here.
    for (const PreviewFixture& f : searchFixtures())
        EXPECT_TRUE(covered.contains(f.name)) << f.name.toStdString();
}

TEST(SearchView, MatchedWordsAreBoldAndChatMarkupIsShownAsText) {
    PreviewSession session(*findPreviewFixture("search-results"), Palette::light, false);
    const QStringList snippets = snippetsShown(session);
    // Matched words come wrapped in `<b>`. Angle brackets written in the chat itself are escaped,
    // as in `&lt;before&gt;`, so they show as text.
    EXPECT_TRUE(snippets.contains("Add a table for <b>starter</b> batches with a feeding date"));
    EXPECT_TRUE(snippets.contains(
        "The parser now reads the <b>starter</b> ratio from the header &lt;before&gt; the steps."));
    // The chat's own brackets stay text, and every match after a two-unit character is
    // marked where it stands.
    EXPECT_TRUE(snippets.contains(QString::fromUtf8(
        "Read doc['type'] \U0001F9EA first: a <b>starter</b> of type 'rye' feeds twice, a <b>starter</b> of "
        "type 'wheat' once.")))
        << snippets.join('\n').toStdString();
}

// A query nothing matches is said on one line, cut short, below the field and its chips.
TEST(SearchView, ALongQueryWithNoMatchIsCutToOneLineBelowTheFilters) {
    // Both fixtures must keep the title on one line. Only the long query is reported as truncated.
    for (const char* fixture : {"search-no-results", "search-long-no-results"}) {
        SCOPED_TRACE(fixture);
        PreviewSession session(*findPreviewFixture(fixture), Palette::light, false);
        // The grab renders the scene before the title's `lineCount` and `truncated` are read.
        session.grab();
        QQuickItem* title = test::itemNamed(session, "messageTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->property("lineCount").toInt(), 1);
        EXPECT_EQ(title->property("truncated").toBool(), std::string(fixture) == "search-long-no-results");
        // The message's top edge in scene coordinates must lie strictly below the bottom edge of
        // the field and of both chips.
        const qreal messageTop = test::itemNamed(session, "message")->mapToScene(QPointF(0, 0)).y();
        for (const char* above : {"queryField", "app-Claude", "period-month"}) {
            QQuickItem* item = test::itemNamed(session, above);
            ASSERT_NE(item, nullptr) << above;
            EXPECT_GT(messageTop, item->mapToScene(QPointF(0, item->height())).y()) << above;
        }
    }
}

TEST(SearchView, KeyboardMovesOpensAndBacksOut) {
    PreviewSession session(*findPreviewFixture("search-results"), Palette::light, false);
    // The `SearchSession` comes from the scene's properties under "search". A missing entry or a
    // wrong type casts to null and stops the test.
    auto* search = qobject_cast<SearchSession*>(session.scene().properties.value("search").value<QObject*>());
    ASSERT_NE(search, nullptr);
    QQuickWindow* w = session.window();
    QQuickItem* field = test::itemNamed(session, "queryField");
    ASSERT_NE(field, nullptr);
    // The field has the keyboard from the start, so arrow keys and typing go to it without a
    // click.
    EXPECT_TRUE(field->hasActiveFocus());

    QTest::keyClick(w, Qt::Key_Down);
    QTest::keyClick(w, Qt::Key_Down);
    QTest::keyClick(w, Qt::Key_Up);
    // Two Downs and one Up leave `selected()` at 1. Return then opens that row, whose title is
    // checked next.
    EXPECT_EQ(search->selected(), 1);
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_TRUE(search->readerOpen());
    EXPECT_EQ(search->reader().value("title").toString(), "Database schema for the bakery shop");
    EXPECT_TRUE(test::itemNamed(session, "reader")->isVisible());

    // The spy is made before any Esc so that it counts every close request.
    QSignalSpy closing(search, &SearchSession::closeRequested);
    // Esc backs out one level at a time: the first closes the reader, the second clears the query,
    // and only the third emits `closeRequested`.
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(search->readerOpen());
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(search->query(), "");
    EXPECT_EQ(closing.size(), 0);
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(closing.size(), 1);

    // Ctrl+F brings the focus back to the field from anywhere.
    w->contentItem()->forceActiveFocus();
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(field->hasActiveFocus());
    // Each character is a separate key click on the window, and together they must build the
    // query.
    for (const char c : std::string("levain"))
        QTest::keyClick(w, c);
    EXPECT_EQ(search->query(), "levain");
}
