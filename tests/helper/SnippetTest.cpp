// Search snippets: the text as written with the places of the query's words beside it,
// every word marked, counted in UTF-16 code units that stay true after the text is cut and
// its white space collapsed.

#include "recall/Search.h"
#include "recall/Snippet.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace mimora::helper;

namespace {

QStringList marked(const Snippet& s) {
    QStringList out;
    for (const TextRange& r : s.matches)
        out << s.text.mid(r.start, r.length);
    return out;
}

SnippetWord whole(const char* w) { return {QString::fromUtf8(w), WordMatch::whole}; }
SnippetWord start(const char* w) { return {QString::fromUtf8(w), WordMatch::start}; }
SnippetWord inside(const char* w) { return {QString::fromUtf8(w), WordMatch::inside}; }

} // namespace

TEST(Snippet, MarksEveryWordWhereItStandsAndLeavesTheTextAsWritten) {
    const QString filler = QString(100, QLatin1Char('z'));
    struct Case {
        QString text;
        QList<SnippetWord> words;
        QStringList marked;
        QString snippet; // empty: the text itself
    };
    const Case cases[] = {
        // Brackets are the text's own.
        {"print(doc['type']) gives the type", {whole("type")}, {"type", "type"}, {}},
        // Both words of a two-word query, in the order they stand.
        {"the cake and the tea and more tea", {whole("tea"), whole("cake")}, {"cake", "tea", "tea"}, {}},
        // Characters of two code units before the match: the offsets count them as two.
        {"\U0001F9EA\U0001F35E alpha beta", {whole("beta")}, {"beta"}, {}},
        // One character of a script without spaces, each time it stands.
        {"我的猫很可爱，猫喜欢鱼", {inside("猫")}, {"猫", "猫"}, {}},
        // The word being typed marks the start of the words it begins.
        {"Enchantment, enchanted; chant", {start("enchant")}, {"Enchant", "enchant"}, {}},
        // Any capitals, accents as the index ignores them, decomposed ones with their letter.
        {"Café CAFE cafe\u0301s cafe", {whole("cafe")}, {"Café", "CAFE", "cafe"}, {}},
        {"Cafe\u0301 open", {whole("cafe")}, {"Cafe\u0301"}, {}},
        // A whole word is not found inside another.
        {"cathedral cat scatter", {whole("cat")}, {"cat"}, {}},
        // Overlapping matches are one.
        {"starter", {start("st"), whole("starter")}, {"starter"}, {}},
        // White space collapsed and the ends cut: the places move with the text.
        {filler + "\n\n  a\tmatch \U0001F9EA and\n another match " + filler,
         {whole("match")},
         {"match", "match"},
         QString(QChar(0x2026)) + QString(54, QLatin1Char('z')) + " a match \U0001F9EA and another match " +
             QString(37, QLatin1Char('z')) + QChar(0x2026)},
        // Nothing of the query in the text (a hit found by meaning): its start, unmarked.
        {"nothing to see", {whole("absent")}, {}, {}},
    };
    for (const Case& c : cases) {
        const Snippet s = snippetOf(c.text, c.words);
        EXPECT_EQ(s.text, c.snippet.isEmpty() ? c.text : c.snippet) << c.text.toStdString();
        EXPECT_EQ(marked(s), c.marked) << c.text.toStdString();
    }
}

TEST(Snippet, ACutNeverSplitsACharacterOfTwoCodeUnits) {
    // The window's start falls on the second half of an emoji, and so does its end.
    const QString emoji = QStringLiteral("\U0001F9EA");
    const QString text = QLatin1Char('x') + emoji.repeated(40) + QStringLiteral(" word ") + emoji.repeated(40);
    const Snippet s = snippetOf(text, {whole("word")});
    ASSERT_EQ(marked(s), QStringList{"word"});
    EXPECT_TRUE(s.text.startsWith(QChar(0x2026) + emoji)) << s.text.toStdString();
    EXPECT_TRUE(s.text.endsWith(emoji + QChar(0x2026))) << s.text.toStdString();
    EXPECT_TRUE(s.text.isValidUtf16());
}

TEST(Snippet, QueriesBecomeTheWordsTheSearchFound) {
    EXPECT_EQ(snippetWordsOf(QStringLiteral("\"big plan\" tok")),
              (QList<SnippetWord>{whole("big"), whole("plan"), start("tok")}));
    EXPECT_EQ(snippetWordsOf(QStringLiteral("plan ")), QList<SnippetWord>{whole("plan")});
    EXPECT_EQ(snippetWordsOf(QStringLiteral("猫 cat")), (QList<SnippetWord>{inside("猫"), inside("cat")}));
}

TEST(Snippet, TheMarkedFormIsGivenOnlyWhereItCannotBeMistakenForTheText) {
    const QJsonArray matches{QJsonArray{4, 4}, QJsonArray{13, 4}};
    EXPECT_EQ(markedSnippet(QStringLiteral("doc['type'] is type"), {QJsonArray{5, 4}, QJsonArray{15, 4}}),
              QStringLiteral("doc['\u27E6type\u27E7'] is \u27E6type\u27E7"));
    EXPECT_EQ(markedSnippet(QStringLiteral("the \u27E6tea\u27E7 tea"), matches), std::nullopt);
    const QJsonArray hits{QJsonObject{{"snippet", "a tea"}, {"matches", QJsonArray{QJsonArray{2, 3}}}},
                          QJsonObject{{"snippet", "\u27E7 tea"}, {"matches", QJsonArray{QJsonArray{2, 3}}}}};
    const QJsonArray out = withMarkedSnippets(hits);
    EXPECT_EQ(out[0][QStringLiteral("marked")].toString(), QStringLiteral("a \u27E6tea\u27E7"));
    EXPECT_FALSE(out[1].toObject().contains(QStringLiteral("marked")));
    EXPECT_EQ(out[1][QStringLiteral("snippet")].toString(), QStringLiteral("\u27E7 tea"));
}
