#include "HelperHome.h"
#include "HelperProcess.h"
#include "backend/BriefEntry.h"
#include "common/IsoTime.h"
#include "recall/TextRules.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;

namespace {

TEST(RecallText, CutsAtWordBoundariesAndSaysTimesAsPeopleDo) {
    struct Cut {
        QString in;
        int max;
        QString out;
    };
    const Cut cuts[] = {
        {QStringLiteral("short one"), 20, QStringLiteral("short one")},
        {QStringLiteral("  spread\n\tover   lines "), 40, QStringLiteral("spread over lines")},
        {QStringLiteral("split the lexer from the parser"), 20, QStringLiteral("split the lexer\u2026")},
        {QStringLiteral("first, second third"), 12, QStringLiteral("first\u2026")},
        {QStringLiteral("Donaudampfschifffahrt"), 8, QStringLiteral("Donauda\u2026")},
        // A character outside the basic plane is never split in half.
        {QStringLiteral("ab") + QString::fromUcs4(U"\U0001F600\U0001F600\U0001F600"), 4,
         QStringLiteral("ab\u2026")},
    };
    for (const Cut& c : cuts)
        EXPECT_EQ(helper::cutAtWordBoundary(c.in, c.max), c.out) << c.in.toStdString();

    const qint64 now = 1'800'000'000;
    struct Ago {
        qint64 age;
        const char* text;
    };
    const Ago ages[] = {{-30, "just now"}, {59, "just now"},      {60, "1 min ago"},
                        {3599, "59 min ago"}, {7200, "2 h ago"}, {86399, "23 h ago"},
                        {86400, "yesterday"}, {3 * 86400, "3 days ago"}};
    for (const Ago& a : ages)
        EXPECT_EQ(helper::timeAgoText(now - a.age, now), QLatin1String(a.text)) << a.age;
    EXPECT_EQ(helper::timeAgoText(now - 30 * 86400, now), helper::isoLocal(now - 30 * 86400).left(10));
}

TEST(BriefCommand, ListsRecentTopicsNewestFirstAndCachesExactlyWhatItPrints) {
    HelperHome h;
    const qint64 now = helper::nowSeconds();
    {
        helper::Store store = h.openStore();
        // Seven sessions; the Brief shows five, and skips the one with nothing to say.
        store.putSession({QStringLiteral("s1"), QStringLiteral("claude"), QStringLiteral("Rust lifetimes"),
                          now - 9000, now - 7200, 0});
        store.putSession({QStringLiteral("s2"), QStringLiteral("chatgpt"), QStringLiteral("New chat"),
                          now - 400, now - 300, 0});
        store.addMessage({QStringLiteral("s2"), 0, QStringLiteral("user"), QStringLiteral("mimo: read pin 4"), now - 300});
        store.addMessage({QStringLiteral("s2"), 1, QStringLiteral("user"),
                          QStringLiteral("Which   tax forms do I need when I move from Berlin to Lisbon halfway through the year?"),
                          now - 290});
        store.putSession({QStringLiteral("s3"), QStringLiteral("codex"), QString(), now - 100, now - 100, 0});
        store.putSession({QStringLiteral("s4"), QStringLiteral("gemini"), QStringLiteral("Trip"), now - 90000,
                          now - 90000, 0});
        store.putSession({QStringLiteral("s5"), QStringLiteral("claude"), QStringLiteral("Old"), now - 900000,
                          now - 900000, 0});
        store.putSession({QStringLiteral("s6"), QStringLiteral("claude"), QStringLiteral("Older"),
                          now - 990000, now - 990000, 0});
        store.putSession({QStringLiteral("s7"), QStringLiteral("claude"), QStringLiteral("Oldest"),
                          now - 999000, now - 999000, 0});
        store.putOverride({QStringLiteral("s4"), QStringLiteral("Lisbon in May"), false, std::nullopt, std::nullopt});
    }
    const HelperRun run = runHelper(h.home.path(), {QStringLiteral("brief"), QStringLiteral("--proactive"),
                                                    QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.output.constData();
    const auto entries = decodeBriefList(run.output.trimmed());
    ASSERT_TRUE(entries.has_value()) << run.output.constData();
    QStringList ids;
    for (const BriefEntry& e : *entries)
        ids << e.session_id.value_or(QString());
    EXPECT_EQ(ids, (QStringList{QStringLiteral("s2"), QStringLiteral("s1"), QStringLiteral("s4"),
                                QStringLiteral("s5"), QStringLiteral("s6")}));
    const BriefEntry& taxes = entries->at(0);
    EXPECT_EQ(taxes.app, QStringLiteral("ChatGPT"));
    EXPECT_EQ(taxes.topic, QStringLiteral("Which tax forms do I need when I move from Berlin to Lisbon\u2026"));
    EXPECT_EQ(taxes.time, QStringLiteral("4 min ago"));
    EXPECT_TRUE(taxes.prompt.contains(taxes.topic));
    EXPECT_TRUE(taxes.recall_query.startsWith(QStringLiteral("Which tax forms")));
    EXPECT_EQ(entries->at(1).time, QStringLiteral("2 h ago"));
    EXPECT_EQ(entries->at(2).topic, QStringLiteral("Lisbon in May"));
    EXPECT_EQ(entries->at(2).time, QStringLiteral("yesterday"));

    QFile cache(h.profile.briefCacheFile);
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(cache.readAll(), run.output.trimmed());
}

TEST(BriefCommand, AnEmptyMemoryGivesAnEmptyListAndCache) {
    HelperHome h;
    const HelperRun run = runHelper(h.home.path(), {QStringLiteral("brief"), QStringLiteral("--proactive"),
                                                    QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, QByteArray("[]\n"));
    QFile cache(h.profile.briefCacheFile);
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(cache.readAll(), QByteArray("[]"));
}

} // namespace
