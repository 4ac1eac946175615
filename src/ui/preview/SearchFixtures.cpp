/*
 * Builds the search window's fixtures. Each one runs over a SearchSession whose services answer
 * from a fixed World and never reach anything real. SearchScene copies the World's paused, set-up
 * and pinned answers into the session's callbacks. The fixture's setter then fills the session
 * through showFixture, showReaderFixture or act. sampleResults supplies four conversations whose
 * snippets get their match ranges from snippet(). openReader shows those results and opens the
 * first one in the reader, so two fixtures share the same reader state.
 */
#include "SearchFixtures.h"

#include "PreviewSeams.h"
#include "search/SearchSession.h"

#include <QJsonArray>
#include <QJsonObject>

namespace mimora::preview {

namespace {

// What the scene's world is like: capture paused, the service set up, the conversations
// pinned already.
struct World {
    // World{} means not paused, set up, and nothing pinned. Positional initialisation follows the
    // field order, so World{true, true, {}} is paused and set up.
    bool paused = false;
    bool setUp = true;
    QStringList pinned;
};

// The dispatcher and clock are declared before `session`, so they exist before the session is
// constructed and outlive it.
class SearchScene final : public PreviewScene {
public:
    // Each lambda captures its World value by copy, so the session never refers back to the World
    // it was built from.
    explicit SearchScene(const World& world)
        : session(SearchServices{dispatcher, clock, HelperSocketClient(QString(), 0),
                                 [paused = world.paused] { return paused; }, [setUp = world.setUp] { return setUp; },
                                 [](const QString&, const QString&, const QString&) {
                                     // Whatever three strings it is given, this callback returns
                                     // the same text.
                                     return QStringLiteral("Recall prompt copied");
                                 },
                                 [] { return true; }, [](const QString&) { return false; }, {}, {},
                                 [pinned = world.pinned](const QString& id) { return pinned.contains(id); }, {}}) {
        qmlUrl = QStringLiteral("qrc:/Mimora/UI/SearchView.qml");
        // The pointer is to the scene's own session, so it is valid only while the scene lives.
        properties.insert(QStringLiteral("search"), QVariant::fromValue<QObject*>(&session));
    }

    InertDispatcher dispatcher;
    FixedClock clock;
    SearchSession session;
};

// Days are counted back from the same calendar day FixedClock::now reports, in UTC. For example,
// at(0, 9, 40) is 2 h 20 min before that clock's noon, and at(40, 8, 0) is forty days earlier.
QDateTime at(int daysBack, int hour, int minute) {
    return QDateTime(QDate(2026, 12, 1).addDays(-daysBack), QTime(hour, minute), Qt::UTC);
}

// A matching message with every place of `word` in it marked, as the daemon sends it.
SearchSnippet snippet(qint64 seq, const QString& role, const QString& text, const QString& word) {
    SearchSnippet s{seq, role, text, {}};
    // Each match is (offset, length) in UTF-16 code units. Resuming at at + 1 finds every
    // occurrence, overlapping ones included. For "Plan Saturday around the starter…" the single
    // match is {25, 7}. A word that is absent leaves matches empty.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1))
        s.matches.append({at, word.size()});
    return s;
}

// There are four conversations, 0, 1, 4 and 40 days back, so the list spans today through weeks
// ago. The seq-33 snippet holds "starter" twice, so it carries two match ranges.
QList<ConversationHits> sampleResults() {
    const QString w = QStringLiteral("starter");
    return {
        {QStringLiteral("c-481"), QStringLiteral("Claude"), QStringLiteral("Sourdough starter schedule"), at(0, 9, 40),
         {snippet(12, QStringLiteral("user"), QStringLiteral("How often should I feed the starter when it lives in the fridge?"), w),
          snippet(13, QStringLiteral("assistant"),
                  QStringLiteral("Once a week is enough for a cold starter; take it out a day before baking."), w)}},
        {QStringLiteral("g-77"), QStringLiteral("ChatGPT"), QStringLiteral("Database schema for the bakery shop"),
         at(1, 18, 5),
         {snippet(4, QStringLiteral("user"), QStringLiteral("Add a table for starter batches with a feeding date"), w)}},
        {QStringLiteral("x-9"), QStringLiteral("Codex"), QStringLiteral("Refactor the recipe parser"), at(4, 11, 30),
         {snippet(31, QStringLiteral("assistant"),
                  QStringLiteral("The parser now reads the starter ratio from the header <before> the steps."), w),
          // Brackets of the chat's own and a character of two code units before the match.
          snippet(33, QStringLiteral("user"),
                  QStringLiteral("Read doc['type'] \U0001F9EA first: a starter of type 'rye' feeds twice, a starter "
                                 "of type 'wheat' once."),
                  w)}},
        {QStringLiteral("m-2"), QStringLiteral("Gemini"), QStringLiteral("Weekend baking plan"), at(40, 8, 0),
         {snippet(2, QStringLiteral("user"), QStringLiteral("Plan Saturday around the starter peaking at 10 am"), w)}},
    };
}

void openReader(SearchSession& s) {
    const QList<ConversationHits> results = sampleResults();
    s.showFixture(QStringLiteral("starter"), true, results);
    QJsonArray messages;
    const QStringList texts = {
        QStringLiteral("My starter doubled in six hours yesterday. Is that good?"),
        QStringLiteral("Yes: doubling in four to eight hours at room temperature means it is active."),
        QStringLiteral("How often should I feed the starter when it lives in the fridge?"),
        QStringLiteral("Once a week is enough for a cold starter; take it out a day before baking "
                       "and give it two feeds at room temperature."),
        QStringLiteral("And the ratio?")};
    // The seqs run 10 to 14, and roles alternate starting with user at even i. At i = 2 this gives
    // seq 12, a user message whose text equals the first result's seq-12 snippet.
    for (int i = 0; i < texts.size(); ++i)
        messages.append(QJsonObject{{QStringLiteral("seq"), 10 + i},
                                    {QStringLiteral("role"), i % 2 ? QStringLiteral("assistant") : QStringLiteral("user")},
                                    {QStringLiteral("text"), texts[i]}});
    // The 12 is that shared seq. results.first() is safe here because sampleResults always returns
    // four entries.
    s.showReaderFixture(results.first(), messages, 12);
}

// `world` and `set` are copied into the factory, so each make() builds a new scene. The setter
// runs before the scene is returned, so the view loads with that state.
PreviewFixture search(const QString& name, const QString& description, const World& world,
                      std::function<void(SearchSession&)> set) {
    return {name, description, [world, set] {
                auto scene = std::make_unique<SearchScene>(world);
                set(scene->session);
                return scene;
            }};
}

} // namespace

QList<PreviewFixture> searchFixtures() {
    QList<PreviewFixture> list;
    list << search(QStringLiteral("search-empty"), QStringLiteral("Search window before anything is typed"), World{},
                   [](SearchSession&) {});
    list << search(QStringLiteral("search-results"), QStringLiteral("Results grouped by conversation"), World{},
                   [](SearchSession& s) { s.showFixture(QStringLiteral("starter"), true, sampleResults()); });
    list << search(QStringLiteral("search-no-results"), QStringLiteral("A query nothing matches"), World{},
                   [](SearchSession& s) { s.showFixture(QStringLiteral("levain hydration"), true, {}); });
    list << search(QStringLiteral("search-daemon-not-running"), QStringLiteral("The capture service is not running"),
                   World{}, [](SearchSession& s) { s.showFixture(QStringLiteral("starter"), false, {}); });
    list << search(QStringLiteral("search-paused"), QStringLiteral("Capture paused: results with the paused note"),
                   World{true, true, {}}, [](SearchSession& s) { s.showFixture(QStringLiteral("starter"), true, sampleResults()); });
    list << search(QStringLiteral("search-reader"), QStringLiteral("A conversation open in the reader at its match"),
                   World{}, openReader);
    // Pinning c-481, the first result's id, makes the conversation openReader opens read as
    // pinned. The act call then runs after the reader is open.
    list << search(QStringLiteral("search-reader-pinned"),
                   QStringLiteral("The reader after pinning and copying: the pin says Pinned, a toast says copied"),
                   World{false, true, {QStringLiteral("c-481")}}, [](SearchSession& s) {
                       openReader(s);
                       s.act(QStringLiteral("copyPrompt"));
                   });
    // The setter does nothing, so only the World's set-up answer of false shapes this screen.
    list << search(QStringLiteral("search-not-set-up"), QStringLiteral("Opened before the capture service is set up"),
                   World{false, false, {}}, [](SearchSession&) {});
    list << search(QStringLiteral("search-long-no-results"), QStringLiteral("A long query nothing matches, cut to one line"),
                   World{}, [](SearchSession& s) {
                       s.showFixture(QStringLiteral("how do I keep a rye levain alive through a two week holiday "
                                                    "without a fridge or anyone to feed it while I am away"),
                                     true, {});
                   });
    return list;
}

} // namespace mimora::preview
