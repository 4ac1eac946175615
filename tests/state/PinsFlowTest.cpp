// Pins through the manager: loads from a fake back-end, unpinning, and the recall
// prompts copied to the clipboard.

#include "memory/RecallPrompt.h"
#include "state/MimoraManager.h"
#include "support/FakeTool.h"
#include "support/ManagerEnv.h"

#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::FakeTool;
using mimora::test::ManagerEnv;

namespace {

QString pinJson(const QString& id) {
    return QString(R"({"pin_id":"%1","session_id":"s-%1","source":"claude","title":"Pin %1","summary":"",)"
                   R"("tags":[],"created_at":"2026-12-01T10:00:00Z"})")
        .arg(id);
}

QString pinsJson(const QStringList& ids) {
    QStringList rows;
    for (const QString& id : ids)
        rows << pinJson(id);
    return "[" + rows.join(",") + "]";
}

// A back-end whose pin list is a file the test rewrites; `unpin` copies the file
// `after-unpin.json` over it when there is one.
struct PinBackend {
    explicit PinBackend(ManagerEnv& e)
        : env(e), list(e.home.path() + "/pins.json"), after(e.home.path() + "/after-unpin.json"),
          tool(e.profile.helperExecutable, QString(R"(case "$1 $2" in
    "ui pins") cat '%1' ;;
    "unpin --pin-id") [ -f '%2' ] && cp '%2' '%1' ;;
esac
exit 0)")
                                                  .arg(list, after)) {}
    void setList(const QString& text) const { env.home.write("pins.json", text.toUtf8()); }
    void setAfterUnpin(const QString& text) const { env.home.write("after-unpin.json", text.toUtf8()); }

    ManagerEnv& env;
    QString list;
    QString after;
    FakeTool tool;
};

QStringList ids(const MimoraManager& m) {
    QStringList out;
    for (const PinEntry& p : m.pins())
        out << p.pin_id;
    return out;
}

} // namespace

TEST(PinsFlow, LoadedAtStartAndOnEveryTickAndKeptWhenALoadFails) {
    ManagerEnv env;
    PinBackend backend(env);
    backend.setList("\n" + pinsJson({"a", "b"}) + "\n");
    MimoraManager m(env.services());
    env.dispatcher.drain();
    EXPECT_EQ(ids(m), (QStringList{"a", "b"}));

    backend.setList(pinsJson({"c"}));
    env.dispatcher.advance(MimoraManager::refreshInterval);
    env.dispatcher.drain();
    EXPECT_EQ(ids(m), QStringList{"c"});

    for (const QString& broken : {QString("Traceback: boom"), QString(), QString(R"([{"pin_id":"x"}])")}) {
        backend.setList(broken);
        env.dispatcher.advance(MimoraManager::refreshInterval);
        env.dispatcher.drain();
        EXPECT_EQ(ids(m), QStringList{"c"}) << broken.toStdString();
    }
    backend.setList("[]");
    env.dispatcher.advance(MimoraManager::refreshInterval);
    env.dispatcher.drain();
    EXPECT_TRUE(m.pins().empty());
}

TEST(PinsFlow, UnpinLeavesAtOnceAndTheReloadHasTheLastWord) {
    struct Case {
        const char* what;
        QStringList before;
        QString unpinned;
        std::optional<QStringList> backendAfter; // none: the back-end keeps the pin
        QStringList atOnce;
        QStringList finally;
    };
    const Case cases[] = {
        {"removed", {"a", "b", "c"}, "b", QStringList{"a", "c"}, {"a", "c"}, {"a", "c"}},
        {"the back-end still has it", {"a", "b"}, "a", std::nullopt, {"b"}, {"a", "b"}},
        {"the last pin", {"a"}, "a", QStringList{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManagerEnv env;
        PinBackend backend(env);
        backend.setList(pinsJson(c.before));
        if (c.backendAfter)
            backend.setAfterUnpin(pinsJson(*c.backendAfter));
        MimoraManager m(env.services());
        env.dispatcher.drain();
        ASSERT_EQ(ids(m), c.before);

        m.unpin(c.unpinned);
        env.dispatcher.runMain();
        EXPECT_EQ(ids(m), c.atOnce);
        env.dispatcher.drain();
        EXPECT_EQ(ids(m), c.finally);
        EXPECT_TRUE(backend.tool.calls().contains(QStringList({"unpin", "--pin-id", c.unpinned})));
    }
}

TEST(PinsFlow, CopiesPutThePromptOnTheClipboardWithAToast) {
    ManagerEnv env;
    MimoraManager m(env.services());
    env.dispatcher.drain();

    PinEntry pin;
    pin.pin_id = "p1";
    pin.session_id = "s1";
    pin.source = "codex";
    pin.title = "Release plan";
    m.copyPinRecallPrompt(pin);
    EXPECT_EQ(env.clipboard.current(), pinRecallPrompt(pin));
    EXPECT_TRUE(env.clipboard.current().startsWith("mimo: read pin p1\n"));
    EXPECT_EQ(m.toastMessage(), "Recall prompt copied");

    env.dispatcher.advance(1);
    const BriefEntry entry{QUuid::createUuid(), "Claude", "Release plan", "2 h ago", "p", "q", QString("abc")};
    m.copyBriefRecallPrompt(entry);
    EXPECT_EQ(env.clipboard.texts.size(), 2);
    EXPECT_EQ(env.clipboard.current(), briefRecallPrompt(entry));
    env.dispatcher.advance(1.5);
    EXPECT_EQ(m.toastMessage(), "Recall prompt copied"); // the second toast has its own 2 s
    env.dispatcher.advance(0.5);
    EXPECT_EQ(m.toastMessage(), "");
}
