#include "SearchFixtures.h"

#include "PreviewSeams.h"
#include "search/SearchSession.h"

#include <QJsonArray>
#include <QJsonObject>

namespace mimora::preview {

namespace {

class SearchScene final : public PreviewScene {
public:
    explicit SearchScene(bool paused)
        : session(SearchServices{dispatcher, clock, HelperSocketClient(QString(), 0), [paused] { return paused; },
                                 {}, [] { return true; }, [](const QString&) { return false; }, {}, {}, {}}) {
        qmlUrl = QStringLiteral("qrc:/Mimora/UI/SearchView.qml");
        properties.insert(QStringLiteral("search"), QVariant::fromValue<QObject*>(&session));
    }

    InertDispatcher dispatcher;
    FixedClock clock;
    SearchSession session;
};

QDateTime at(int daysBack, int hour, int minute) {
    return QDateTime(QDate(2026, 12, 1).addDays(-daysBack), QTime(hour, minute), Qt::UTC);
}

QList<ConversationHits> sampleResults() {
    return {
        {QStringLiteral("c-481"), QStringLiteral("Claude"), QStringLiteral("Sourdough starter schedule"), at(0, 9, 40),
         {{12, QStringLiteral("user"), QStringLiteral("How often should I feed the [starter] when it lives in the fridge?")},
          {13, QStringLiteral("assistant"),
           QStringLiteral("Once a week is enough for a cold [starter]; take it out a day before baking.")}}},
        {QStringLiteral("g-77"), QStringLiteral("ChatGPT"), QStringLiteral("Database schema for the bakery shop"),
         at(1, 18, 5),
         {{4, QStringLiteral("user"), QStringLiteral("Add a table for [starter] batches with a feeding date")}}},
        {QStringLiteral("x-9"), QStringLiteral("Codex"), QStringLiteral("Refactor the recipe parser"), at(4, 11, 30),
         {{31, QStringLiteral("assistant"),
           QStringLiteral("The parser now reads the [starter] ratio from the header <before> the steps.")}}},
        {QStringLiteral("m-2"), QStringLiteral("Gemini"), QStringLiteral("Weekend baking plan"), at(40, 8, 0),
         {{2, QStringLiteral("user"), QStringLiteral("Plan Saturday around the [starter] peaking at 10 am")}}},
    };
}

PreviewFixture search(const QString& name, const QString& description, bool paused,
                      std::function<void(SearchSession&)> set) {
    return {name, description, [paused, set] {
                auto scene = std::make_unique<SearchScene>(paused);
                set(scene->session);
                return scene;
            }};
}

} // namespace

QList<PreviewFixture> searchFixtures() {
    QList<PreviewFixture> list;
    list << search(QStringLiteral("search-empty"), QStringLiteral("Search window before anything is typed"), false,
                   [](SearchSession&) {});
    list << search(QStringLiteral("search-results"), QStringLiteral("Results grouped by conversation"), false,
                   [](SearchSession& s) { s.showFixture(QStringLiteral("starter"), true, sampleResults()); });
    list << search(QStringLiteral("search-no-results"), QStringLiteral("A query nothing matches"), false,
                   [](SearchSession& s) { s.showFixture(QStringLiteral("levain hydration"), true, {}); });
    list << search(QStringLiteral("search-daemon-not-running"), QStringLiteral("The capture service is not running"),
                   false, [](SearchSession& s) { s.showFixture(QStringLiteral("starter"), false, {}); });
    list << search(QStringLiteral("search-paused"), QStringLiteral("Capture paused: results with the paused note"),
                   true, [](SearchSession& s) { s.showFixture(QStringLiteral("starter"), true, sampleResults()); });
    list << search(QStringLiteral("search-reader"), QStringLiteral("A conversation open in the reader at its match"),
                   false, [](SearchSession& s) {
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
                       for (int i = 0; i < texts.size(); ++i)
                           messages.append(QJsonObject{{QStringLiteral("seq"), 10 + i},
                                                       {QStringLiteral("role"), i % 2 ? QStringLiteral("assistant")
                                                                                      : QStringLiteral("user")},
                                                       {QStringLiteral("text"), texts[i]}});
                       s.showReaderFixture(results.first(), messages, 12);
                   });
    return list;
}

} // namespace mimora::preview
