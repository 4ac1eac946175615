// The application's import queue against the real helper of this build, in a temporary
// home: what the helper prints is what the import screen shows.
#include "state/MimoraManager.h"
#include "state/SettingsKeys.h"
#include "support/FakeTool.h"
#include "support/ManagerEnv.h"

#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;
using Kind = ImportStatus::Kind;

namespace {

QByteArray conversation(const char* id, const char* question) {
    return QByteArray(R"({"id": ")") + id + R"(", "title": "T", "create_time": 1700000000.0,
      "mapping": {"r": {"message": null, "parent": null},
        "u": {"parent": "r", "message": {"id": "u", "author": {"role": "user"},
              "content": {"content_type": "text", "parts": [")" + question + R"("]}}},
        "a": {"parent": "u", "message": {"id": "a", "author": {"role": "assistant"},
              "content": {"content_type": "text", "parts": ["An answer"]}, "recipient": "all"}}},
      "current_node": "a"})";
}

} // namespace

TEST(ImportEndToEnd, RealHelperThroughTheQueue) {
    ManagerEnv env;
    // The installed helper is this build's, run with its HOME in the test's home.
    FakeTool helper(env.profile.helperExecutable,
                    QStringLiteral("exec env -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CONFIG_HOME "
                                   "HOME='%1' '%2' \"$@\"")
                        .arg(env.home.path(), QStringLiteral(MIMORA_HELPER_EXE)));
    const QString exportFolder = env.home.path() + QStringLiteral("/Downloads/ChatGPT export");
    env.home.write(QStringLiteral("Downloads/ChatGPT export/conversations.json"),
                   "[" + conversation("c1", "first question") + "," +
                       conversation("c2", "second question") + "]");

    MimoraManager m(env.services());
    env.dispatcher.drain();
    m.enqueueImport(QStringLiteral("chatgpt"), exportFolder);
    m.enqueueImport(QStringLiteral("claude"), exportFolder); // not a Claude export
    env.dispatcher.drain();
    EXPECT_EQ(m.importStatus(QStringLiteral("chatgpt")),
              ImportStatus::done(QStringLiteral("2 conversations imported")));
    EXPECT_TRUE(m.hasImportedHistory());
    const ImportStatus claude = m.importStatus(QStringLiteral("claude"));
    EXPECT_EQ(claude.kind, Kind::error);
    EXPECT_TRUE(claude.message.startsWith(QStringLiteral("error: expected a Claude export")))
        << claude.message.toStdString();

    // The same export again brings nothing new.
    m.enqueueImport(QStringLiteral("chatgpt"), exportFolder);
    env.dispatcher.drain();
    EXPECT_EQ(m.importStatus(QStringLiteral("chatgpt")),
              ImportStatus::done(QStringLiteral("No new conversations")));
}
